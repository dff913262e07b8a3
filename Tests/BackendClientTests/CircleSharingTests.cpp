/*
 * Checks the report-sharing setting, which is kept per device row but read and changed as one
 * value for the user. A change is a PATCH over the user's rows followed by a fresh devices read,
 * and the callback waits for that read.
 */
#include "CircleRig.h"

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

TEST(CircleSharing, TheSettingOverOwnDevices) {
    struct Case {
        QJsonArray devices;
        std::optional<bool> share;
    };
    // Only the user's own devices count. One true beside an unset value gives true, B's true
    // doesn't outweigh the user's false, and with B's device alone there is no setting at all.
    const std::vector<Case> cases = {
        {{deviceRow("1", kUserID, true), deviceRow("2", kUserID)}, true},
        {{deviceRow("1", kUserID, false), deviceRow("2", kUserID), deviceRow("3", kB, true)},
         false},
        {{deviceRow("3", kB, true)}, std::nullopt},
    };
    for (const auto& c : cases) {
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        circle.loadDevices({});
        rig.transport.next().reply(200, c.devices);
        EXPECT_EQ(circle.shareReports(), c.share);
        EXPECT_EQ(circle.canMessageOwnCircle(true), c.share.has_value());
        EXPECT_FALSE(circle.canMessageOwnCircle(false));
    }
}

TEST(CircleSharing, ChangingItReloadsTheDevicesFirst) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    std::optional<bool> saved;
    circle.setShareReports(true, [&](bool ok) { saved = ok; });
    auto& patch = rig.transport.next();
    EXPECT_EQ(patch.request.method, "PATCH");
    EXPECT_EQ(patch.target(), "/rest/v1/devices?owner_id=eq." + kUserID);
    EXPECT_EQ(patch.request.header("Prefer"), "");
    EXPECT_EQ(patch.json(), (QJsonObject{{"share_reports_with_circle", true}}));
    patch.reply(204, QByteArray());
    // Tests that the optional is unset: the 204 alone must not run the callback, since the devices
    // still show the old value.
    EXPECT_FALSE(saved);
    rig.transport.next().reply(200, QJsonArray{deviceRow("1", kUserID, true)});
    rig.answerAll([](auto&) { return false; });
    EXPECT_EQ(saved, true);
    EXPECT_EQ(circle.shareReports(), true);
}

TEST(CircleSharing, FailuresAndSignedOut) {
    struct Case {
        std::function<void(ScriptedTransport::Call&)> answer;
        QString note;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.fail(); }, "Couldn't reach Steward to save that setting."},
        {[](auto& c) { c.reply(403); }, "Couldn't save that setting. Nothing else changed."},
    };
    for (const auto& c : cases) {
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        std::optional<bool> saved;
        circle.setShareReports(false, [&](bool ok) { saved = ok; });
        c.answer(rig.transport.next());
        EXPECT_EQ(saved, false);
        EXPECT_EQ(circle.offlineNote(), c.note);
        // A failed PATCH is not followed by a devices read, so the values held before it stay.
        EXPECT_EQ(rig.transport.unanswered(), 0);
    }
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    std::optional<bool> saved;
    // Signed out, the callback gets false at once and no request goes out.
    circle.setShareReports(true, [&](bool ok) { saved = ok; });
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(rig.transport.calls.empty());
}

} // namespace
