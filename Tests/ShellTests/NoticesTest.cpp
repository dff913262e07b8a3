#include "Shell/Notices.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "QmlTexts.h"
#include "Shell/ManagementFrame.h"
#include "SignalLog.h"
#include "TestRoot.h"
#include "Update/Updater.h"

#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using steward::Notices;
using steward::Updater;
using State = Updater::State;
using Trailing = Notices::Trailing;
using steward::test::qmlText;
using steward::test::SignalLog;
using namespace std::chrono_literals;

namespace {

// The notices' fixed texts read as QML reads them, through the property's
// declared type.
TEST(NoticesTexts, ReadThroughTheProperty) {
    // No engine, updater or frame is set: the fixed texts must be readable without them.
    Notices notices;
    EXPECT_EQ(qmlText(notices, "updateTitle"), "Update");
    EXPECT_EQ(qmlText(notices, "errorTitle"), "Something went wrong");
    EXPECT_EQ(qmlText(notices, "busyName"), QString::fromUtf8("Working\u2026"));
}

class NoticesTest : public ::testing::Test {
public:
    NoticesTest() {
        // The version that comes with the engine. Installed versions are measured against this 7,
        // so "6" is older and "8" is newer.
        TestRoot::write(root.paths().engineFile("VERSION"), "7\n");
        engine = std::make_unique<steward::Engine>(root.paths(), clock, programs, admin);
        frame = std::make_unique<steward::ManagementFrame>(engine.get(), &settings);
        notices.setEngine(engine.get());
        notices.setUpdater(&updater);
        notices.setFrame(frame.get());
    }

    // Writes just the service unit and the installed version, without a heartbeat or a hosts
    // block, and leaves the refresh to the caller.
    void installAt(const char* version) {
        TestRoot::write(root.paths().serviceUnit, "[Unit]\n");
        root.writeState("engine.version", version);
    }
    // Brings about an installed service whose steward has no password yet, and refreshes, so
    // callers can assert at once. The argument is spliced into the JSON array as it is: an empty
    // string gives no partners, and addresses must carry their own quotes and commas.
    void awaitingSteward(const char* partners) {
        installAt("7");
        // Version 7 equals the engine's own, so no engine update banner gets into these tests.
        root.writeState("partner.pending", "");
        // A partner.hash would end the waiting even with partner.pending present. If there is
        // none, the remove simply fails and nothing changes.
        QFile::remove(root.state("partner.hash"));
        root.writeState("relay.state", QByteArray(R"({"enrolled":true,"partners":[)") + partners +
                                           R"(],"members":[],"verificationSentTo":[]})");
        engine->refresh();
    }

    QTemporaryDir settingsDir;
    QSettings settings{settingsDir.filePath("settings.ini"), QSettings::IniFormat};
    TestRoot root;
    steward::VirtualScheduler clock;
    steward::RecordingProgramRunner programs;
    steward::RecordingAdminRunner admin;
    steward::ScriptedUpdater updater;
    std::unique_ptr<steward::Engine> engine;
    std::unique_ptr<steward::ManagementFrame> frame;
    // Declared last and so destroyed first, while the engine, updater and frame it was given still
    // exist.
    Notices notices;
};

struct UpdateCase {
    const char* name;
    State state;
    const char* notes; // null: none
    bool shown;
    const char* symbol;
    const char* title;
    // Has two uses for State::Failed: it is the message handed to the updater and the text the
    // banner must then show.
    const char* detail;
    bool attention;
    Trailing trailing;
};

class AppUpdateBanner : public NoticesTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(AppUpdateBanner, FollowsTheUpdaterState) {
    const UpdateCase& c = GetParam();
    // Only Available and Required come with a release; the other states are published without one.
    std::optional<Updater::Release> release;
    if (c.state == State::Available || c.state == State::Required) {
        // Keeps missing notes apart from empty ones: a null in the table becomes nullopt, while ""
        // becomes a present but empty text.
        release =
            Updater::Release{"2.4.0", c.notes ? std::optional<QString>(c.notes) : std::nullopt};
    }
    updater.publish(c.state, release, c.state == State::Failed ? QString(c.detail) : QString());
    EXPECT_EQ(notices.appUpdateShown(), c.shown);
    // Equals the app update's own flag here because nothing is installed and no failure has been
    // reported, so no other banner can raise it.
    EXPECT_EQ(notices.hasNotice(), c.shown);
    EXPECT_EQ(notices.appUpdateSymbol(), QString::fromUtf8(c.symbol));
    EXPECT_EQ(notices.appUpdateTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(notices.appUpdateDetail(), QString::fromUtf8(c.detail));
    EXPECT_EQ(notices.appUpdateAttention(), c.attention);
    EXPECT_EQ(notices.appUpdateTrailing(), c.trailing);
}

// Required shows no banner although it carries a release and notes. Empty and missing notes give
// the same fallback sentence. Available is the one state with a button, and Failed the one that
// asks for attention; Downloading and Applying share their symbol and spinner and differ in the
// title.
INSTANTIATE_TEST_SUITE_P(
    Table, AppUpdateBanner,
    ::testing::Values(
        UpdateCase{"Idle", State::Idle, nullptr, false, "", "", "", false, Trailing::None},
        UpdateCase{"Checking", State::Checking, nullptr, false, "", "", "", false, Trailing::None},
        UpdateCase{"UpToDate", State::UpToDate, nullptr, false, "", "", "", false, Trailing::None},
        UpdateCase{"Required", State::Required, "Fixes", false, "", "", "", false, Trailing::None},
        UpdateCase{"AvailableWithNotes", State::Available, "Faster start", true, "sparkles",
                   "Update available · v2.4.0", "Faster start", false, Trailing::Button},
        UpdateCase{"AvailableWithEmptyNotes", State::Available, "", true, "sparkles",
                   "Update available · v2.4.0",
                   "A newer, signature-verified build is ready to install.", false,
                   Trailing::Button},
        UpdateCase{"AvailableWithoutNotes", State::Available, nullptr, true, "sparkles",
                   "Update available · v2.4.0",
                   "A newer, signature-verified build is ready to install.", false,
                   Trailing::Button},
        UpdateCase{"Downloading", State::Downloading, nullptr, true, "arrow.down.circle",
                   "Downloading the update…", "", false, Trailing::Spinner},
        UpdateCase{"Failed", State::Failed, nullptr, true, "exclamationmark.triangle.fill",
                   "Update failed", "Update failed its integrity check.", true, Trailing::None},
        UpdateCase{"Applying", State::Applying, nullptr, true, "arrow.down.circle",
                   "Installing — Steward will relaunch…", "", false, Trailing::Spinner}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticesTest, TheDownloadShowsHowFarItIs) {
    updater.publish(State::Downloading);
    // Until progress has been published there is no figure, so the detail is empty and not "0%".
    EXPECT_EQ(notices.appUpdateDetail(), "");
    updater.publishProgress(0.426);
    EXPECT_EQ(notices.appUpdateTitle(), "Downloading the update…");
    // The figure is cut, not rounded: 0.426 is 42.6 percent and shows as 42%.
    EXPECT_EQ(notices.appUpdateDetail(), "42%");
    EXPECT_EQ(notices.appUpdateTrailing(), Trailing::Spinner);
    // The figure belongs to the download alone and must not linger while the update is installed.
    updater.publish(State::Applying);
    EXPECT_EQ(notices.appUpdateDetail(), "");
}

TEST_F(NoticesTest, TheUpdateButtonAppliesOnlyAnOfferedRelease) {
    updater.publish(State::Downloading);
    // No release is on offer during a download, so the call must not reach the updater.
    notices.applyAppUpdate();
    EXPECT_EQ(updater.applies, 0);
    updater.publish(State::Available, Updater::Release{"2.4.0", std::nullopt});
    notices.applyAppUpdate();
    EXPECT_EQ(updater.applies, 1);
}

struct EngineUpdateCase {
    const char* name;
    bool installed;
    const char* installedVersion;
    bool shown;
};

class EngineUpdateBanner : public NoticesTest,
                           public ::testing::WithParamInterface<EngineUpdateCase> {};

// The refresh comes after the optional installation, since the banner goes by what the engine last
// read.
TEST_P(EngineUpdateBanner, ShowsOnlyWhileTheInstalledServiceIsOlder) {
    if (GetParam().installed) {
        installAt(GetParam().installedVersion);
    }
    engine->refresh();
    EXPECT_EQ(notices.engineUpdateShown(), GetParam().shown);
    EXPECT_EQ(notices.hasNotice(), GetParam().shown);
}

// Measured against 7, only "6" is older, but "seven" shows the banner too: a version that cannot
// be read counts as outdated. Without the service unit there is nothing to update, whatever the
// version.
INSTANTIATE_TEST_SUITE_P(Table, EngineUpdateBanner,
                         ::testing::Values(EngineUpdateCase{"Older", true, "6", true},
                                           EngineUpdateCase{"Equal", true, "7", false},
                                           EngineUpdateCase{"Newer", true, "8", false},
                                           EngineUpdateCase{"Unreadable", true, "seven", true},
                                           EngineUpdateCase{"NotInstalled", false, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticesTest, ErrorBannerShowsTheEngineFailureAndAllThreeCanStand) {
    installAt("6");
    engine->refresh();
    updater.publish(State::Available, Updater::Release{"2.4.0", std::nullopt});
    engine->reportError("Couldn’t add site: Permission denied");
    // The banners are independent, so none of the three hides another.
    EXPECT_TRUE(notices.appUpdateShown());
    EXPECT_TRUE(notices.engineUpdateShown());
    EXPECT_TRUE(notices.errorShown());
    EXPECT_EQ(notices.errorText(), "Couldn’t add site: Permission denied");
}

TEST_F(NoticesTest, TheErrorBannerIsDismissedUntilTheNextFailure) {
    engine->refresh();
    engine->reportError("Couldn’t add site: Permission denied");
    // Attached after the first failure, so the count of one below belongs to the dismissal.
    QSignalSpy changed(&notices, &Notices::errorChanged);
    notices.dismissError();
    EXPECT_FALSE(notices.errorShown());
    // Falls together with the error because neither update banner is up in this test.
    EXPECT_FALSE(notices.hasNotice());
    EXPECT_EQ(changed.count(), 1);
    // Dismissing hides the failure that was shown, not later ones: a new report brings the banner
    // back.
    engine->reportError("Couldn’t block app: Permission denied");
    EXPECT_TRUE(notices.errorShown());
    EXPECT_EQ(notices.texts().dismissTitle, "Dismiss");
}

TEST_F(NoticesTest, ApplyRunsTheProtectionInstallerAndTheOverlayFollowsBusy) {
    installAt("6");
    engine->refresh();
    notices.applyEngineUpdate();
    // The admin call has not been answered, so the operation is still running and the overlay
    // stays up.
    EXPECT_TRUE(notices.busy());
    ASSERT_EQ(admin.calls().size(), 1);
    EXPECT_EQ(admin.calls()[0].call.verb, "upgrade");
}

TEST_F(NoticesTest, WithoutAnInviteeTheTypedAddressIsNeededAndSentTrimmed) {
    awaitingSteward("");
    ASSERT_TRUE(notices.awaitingShown());
    EXPECT_FALSE(notices.hasInvitee());
    EXPECT_EQ(notices.awaitingTitle(), "Your steward hasn't been invited yet");
    EXPECT_EQ(notices.inviteTitle(), "Send invitation");
    // With neither an invitee nor a typed address there is nobody to send to, so the button is
    // off.
    EXPECT_FALSE(notices.inviteEnabled());
    frame->setNewPartnerEmail("  sam@example.com\t");
    EXPECT_TRUE(notices.inviteEnabled());
    notices.sendInvitation();
    ASSERT_EQ(admin.calls().size(), 1);
    // The first argument is the device label, empty because this test sets none; the second is the
    // address without its surrounding blanks.
    EXPECT_EQ(admin.calls()[0].call, (steward::AdminCall{"enroll", {"", "sam@example.com"}}));
    EXPECT_FALSE(notices.inviteEnabled()); // busy
    // The end of the call clears the field, which lives in the frame and not in the notices.
    admin.answer(steward::RunResult::success(""));
    EXPECT_EQ(frame->newPartnerEmail(), "");
}

// Right after the invitation goes out the banner names who it went to, not
// "No invitation has gone out yet"; if it could not go out, it says so again.
TEST_F(NoticesTest, AnInvitationOnItsWayIsNamedAtOnce) {
    awaitingSteward("");
    frame->setNewPartnerEmail("sam@example.com");
    notices.sendInvitation();
    ASSERT_EQ(admin.calls().size(), 1);
    // relay.state still lists no partner, so the invitee can only come from the enrolment call
    // that is under way.
    EXPECT_TRUE(notices.hasInvitee());
    EXPECT_EQ(notices.awaitingTitle(), "Waiting for your steward");
    EXPECT_TRUE(notices.awaitingDetail().contains(" until sam@example.com sets "));
    EXPECT_FALSE(notices.awaitingDetail().contains("No invitation"));
    // When the call fails the pending address is dropped, and since the relay names nobody, the
    // banner returns to its first wording.
    admin.answer(steward::RunResult::failure("exit 1"));
    EXPECT_FALSE(notices.hasInvitee());
    EXPECT_EQ(notices.awaitingTitle(), "Your steward hasn't been invited yet");

    // A member's address alone invites no steward.
    engine->enrollRelay(QString(), "kim@example.com:member", {});
    // Checked while the call is still pending: the ":member" suffix keeps the address from being
    // taken for a steward's.
    EXPECT_FALSE(notices.hasInvitee());
    admin.answer(steward::RunResult::success(""));
}

TEST_F(NoticesTest, WithTwoPartnersTheFirstIsNamedAndReinvitedAlone) {
    awaitingSteward(R"("sam@example.com","kim@example.com")");
    EXPECT_EQ(notices.awaitingTitle(), "Waiting for your steward");
    EXPECT_TRUE(notices.awaitingDetail().contains(" until sam@example.com sets "));
    EXPECT_EQ(notices.inviteTitle(), "Send it again");
    // On although nothing has been typed, because the first partner is already known to be the one
    // to invite.
    EXPECT_TRUE(notices.inviteEnabled());
    // Text in the field must not replace the known partner. The call below goes to the first
    // address, and the leftover text is cleared once it ends.
    frame->setNewPartnerEmail("left over");
    notices.sendInvitation();
    ASSERT_EQ(admin.calls().size(), 1);
    // Index 1 is the address, after the label. value() gives an empty string when the list is too
    // short, so a missing argument shows up as a mismatch.
    EXPECT_EQ(admin.calls()[0].call.arguments.value(1), "sam@example.com");
    admin.answer(steward::RunResult::success(""));
    EXPECT_EQ(frame->newPartnerEmail(), "");
}

TEST_F(NoticesTest, TheAwaitingBannerGoesOnceThePasswordArrives) {
    awaitingSteward("");
    EXPECT_TRUE(notices.awaitingShown());
    // partner.pending is still there; the arrival of partner.hash alone ends the waiting.
    root.writeState("partner.hash", "00:11");
    engine->refresh();
    EXPECT_FALSE(notices.awaitingShown());
}

// What the notices signal: nothing while nothing they show changes, and for
// each change the signals of exactly the values that changed, once each.
struct NoticesChange {
    const char* name;
    // Called from outside the fixture, so it relies on the members NoticesTest makes public.
    std::function<void(NoticesTest&)> change;
    // The whole list is compared, so the order must be kept and a repeated signal fails the row.
    std::vector<std::string> signalsSent; // in name order
};

class NoticesSignals : public NoticesTest, public ::testing::WithParamInterface<NoticesChange> {
protected:
    // Installed, waiting for a steward nobody has invited yet; no update, no failure.
    NoticesSignals() { awaitingSteward(""); }
};

TEST_F(NoticesSignals, RefreshesAndPollsWithNothingNewSignalNothing) {
    SignalLog log(&notices);
    const std::vector<std::string> logNames = log.names();
    // Makes sure the log is attached to the notices' signals before an empty log is taken as proof
    // of silence.
    ASSERT_EQ(std::count(logNames.begin(), logNames.end(), "appUpdateChanged"), 1);
    engine->refresh();
    engine->startWatching();
    clock.advance(steward::Engine::kPollInterval * 3);
    // Publishing Idle when no update is under way changes no banner, so it must not be passed on
    // as appUpdateChanged.
    updater.publish(State::Idle);
    // Changes a field of the frame that the notices do not show; only the typed partner address
    // matters to them.
    frame->setNewSite("left as it was");
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

TEST_P(NoticesSignals, EachChangeSignalsExactlyItsValues) {
    SignalLog log(&notices);
    GetParam().change(*this);
    EXPECT_EQ(log.take(), GetParam().signalsSent);
}

// Every row starts with an empty address field and no invitee, so inviteEnabled is false. That is
// why running an operation or sending an invitation leaves inviteEnabledChanged out: busy keeps
// false what was already false. Typing "sam" sends nothing because it is no address and the button
// stays off. hasNoticeChanged comes with the first update or error banner, but not with the
// awaiting banner. Taking away the updater or the frame sends only that source's own signal, since
// neither was contributing anything visible.
INSTANTIATE_TEST_SUITE_P(
    Table, NoticesSignals,
    ::testing::Values(
        NoticesChange{"ThePasswordArrives",
                      [](NoticesTest& t) {
                          // The awaiting banner goes away, but hasNotice does not count it and so
                          // stays silent.
                          t.root.writeState("partner.hash", "00:11");
                          t.engine->refresh();
                      },
                      {"awaitingShownChanged"}},
        NoticesChange{
            "TheRelayNamesASteward",
            [](NoticesTest& t) {
                // A known partner makes the button usable without typed text, so inviteEnabled
                // turns true along with the new invitee. The banner itself stays, as there is
                // still no password.
                t.root.writeState(
                    "relay.state",
                    R"({"enrolled":true,"partners":["sam@example.com"],"members":[],"verificationSentTo":[]})");
                t.engine->refresh();
            },
            {"inviteEnabledChanged", "inviteeChanged"}},
        NoticesChange{"AnAddressIsTyped",
                      [](NoticesTest& t) { t.frame->setNewPartnerEmail("sam@example.com"); },
                      {"inviteEnabledChanged"}},
        NoticesChange{"TextThatIsNoAddressIsTyped",
                      [](NoticesTest& t) { t.frame->setNewPartnerEmail("sam"); },
                      {}},
        NoticesChange{"AnOperationRuns",
                      [](NoticesTest& t) { t.engine->setAdBlock(true, {}); },
                      {"busyChanged"}},
        NoticesChange{
            "AnInvitationGoesOut",
            [](NoticesTest& t) { t.engine->enrollRelay(QString(), "sam@example.com", {}); },
            {"busyChanged", "inviteeChanged"}},
        NoticesChange{"AnOlderServiceIsFound",
                      [](NoticesTest& t) {
                          // Replaces the 7 from the fixture, so the service becomes older than the
                          // engine's own version and its banner is the first to appear.
                          t.root.writeState("engine.version", "6");
                          t.engine->refresh();
                      },
                      {"engineUpdateShownChanged", "hasNoticeChanged"}},
        NoticesChange{"AnOperationFails",
                      [](NoticesTest& t) { t.engine->reportError("Couldn’t add site"); },
                      {"errorChanged", "hasNoticeChanged"}},
        NoticesChange{
            "AnUpdateIsOffered",
            [](NoticesTest& t) {
                t.updater.publish(State::Available, Updater::Release{"2.4.0", std::nullopt});
            },
            {"appUpdateChanged", "hasNoticeChanged"}},
        NoticesChange{"TheUpdaterChecksUnseen",
                      [](NoticesTest& t) { t.updater.publish(State::Checking); },
                      {}},
        NoticesChange{"TheUpdaterGoes",
                      [](NoticesTest& t) { t.notices.setUpdater(nullptr); },
                      {"updaterChanged"}},
        NoticesChange{
            "TheFrameGoes", [](NoticesTest& t) { t.notices.setFrame(nullptr); }, {"frameChanged"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoticesSignals, TheDownloadSignalsOnlyWhenItsFigureMoves) {
    updater.publish(State::Downloading);
    updater.publishProgress(0.421);
    // Attached when the banner already shows 42%, so the start of the download is not in the log.
    SignalLog log(&notices);
    // 0.421 and 0.424 both cut to 42%, so the visible text is the same and nothing may be sent.
    updater.publishProgress(0.424);
    EXPECT_EQ(log.take(), std::vector<std::string>());
    // Moves the figure to 43%. Signals follow the text shown and not the raw fraction, which keeps
    // a long download from sending one for every small step.
    updater.publishProgress(0.43);
    EXPECT_EQ(log.take(), std::vector<std::string>{"appUpdateChanged"});
}

} // namespace
