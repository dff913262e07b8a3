// SafeKeeper's screen states for steward-shots: the section in its main states
// inside the main window, and each of its panels open over it.
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Stills.h"

namespace {

using steward::ManagementFrame;
using steward::StillStage;

// A steward and a member, with nobody on the list of sent verifications. Compare the invited
// steward below.
const QByteArray kSteward =
    R"({"enrolled":true,"partners":["sam.lee@example.com"],"members":["alex@example.org"],"verificationSentTo":[]})";
// The steward's address is also on the list of sent verifications, which sets an invited steward
// apart from a confirmed one.
const QByteArray kInvitedSteward =
    R"({"enrolled":true,"partners":["sam.lee@example.com"],"members":[],"verificationSentTo":["sam.lee@example.com"]})";

// Builds the text of removal.state. A null argument leaves its key out altogether instead of
// writing an empty value. The strings go in unescaped, so pass none with quotes or backslashes.
// For example, ("remove", nullptr, "approved", "rejected") gives a request with an outcome and a
// device_result but no reason.
QByteArray request(const char* kind, const char* reason, const char* outcome,
                   const char* deviceResult) {
    QByteArray json = QByteArray(R"({"request":{"id":"7","kind":")") + kind +
                      R"(","immediate":false,"requested_at":"2026-01-01T10:00:00Z")";
    if (reason) {
        json += QByteArray(R"(,"reason":")") + reason + '"';
    }
    if (outcome) {
        json += QByteArray(R"(,"outcome":")") + outcome + '"';
    }
    if (deviceResult) {
        json += QByteArray(R"(,"device_result":")") + deviceResult + '"';
    }
    // Two braces: one closes the request, the other the object around it.
    return json + "}}";
}

// A pause window from `startIn` to `endIn` seconds after the stage's moment.
void pauseWindow(StillStage& s, qint64 startIn, qint64 endIn) {
    // Uses the engine's clock, so the window is placed around the time the engine goes by. A
    // negative start lies in the past and makes the pause a running one.
    const qint64 now = s.engine().now().toSecsSinceEpoch();
    s.writePause(now + startIn, now + endIn);
}

// Opens the window on this section, so state files are written before it is called. The section is
// selected after the window is shown, and settling lets its page load before a panel is opened on
// it.
void safeKeeper(StillStage& s) {
    s.showWindow(QSize(1240, 900));
    s.frame()->select(ManagementFrame::Section::SafeKeeper);
    s.settleNow();
}

const steward::StillRegistration stills({
    {"safekeeper-no-steward",
     [](StillStage& s) {
         s.installProtection();
         safeKeeper(s);
     }},
    {"safekeeper-steward",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         safeKeeper(s);
     }},
    {"safekeeper-steward-invited",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kInvitedSteward);
         safeKeeper(s);
     }},
    {"safekeeper-pending",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         s.writeStateFile("removal.state",
                          request("disable", "A week away with family", nullptr, nullptr));
         safeKeeper(s);
     }},
    {"safekeeper-rejected",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         // The two answers differ: the request was approved, but the device rejected it. The
         // screen has to tell this from a refusal by the steward.
         s.writeStateFile("removal.state", request("remove", nullptr, "approved", "rejected"));
         safeKeeper(s);
     }},
    {"safekeeper-paused",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         // Began ten minutes ago and has two hours left.
         pauseWindow(s, -600, 2 * 3600);
         safeKeeper(s);
     }},
    {"safekeeper-pause-scheduled",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         // Starts in three hours and ends in 27, so a full day's pause is planned and none is
         // running.
         pauseWindow(s, 3 * 3600, 27 * 3600);
         safeKeeper(s);
     }},
    {"safekeeper-panel-ask",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         safeKeeper(s);
         // The panel is opened by a call to the page by name, so the page must already be there;
         // safeKeeper() sees to that.
         s.invoke("safeKeeperPage", "openAsk");
     }},
    {"safekeeper-panel-add-person",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state", kSteward);
         safeKeeper(s);
         s.invoke("safeKeeperPage", "openAddPerson");
     }},
});

} // namespace
