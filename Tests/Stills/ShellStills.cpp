// The shell's screen states for steward-shots.
#include "Protection/Engine.h"
#include "Protection/Texts.h"
#include "Shell/ManagementFrame.h"
#include "Shell/WindowSize.h"
#include "Stills.h"
#include "Update/Updater.h"

#include <QFile>
#include <QQuickItem>

namespace {

using steward::ManagementFrame;
using steward::StillStage;

// Sets the mode on the engine itself, without going through the wizard. Call it before the window
// is shown, so that the window opens in this mode.
void keeperMode(StillStage& s) {
    s.engine().setMode(steward::StewardMode::honorKeeper);
}

const steward::StillRegistration stills({
    {"shell-onboarding", [](StillStage& s) { s.showWindow(); }},
    // A 1080p display at 150 % is 1280 × 720; a 32-point panel leaves 688. scripts/shots
    // renders this one again at that scale.
    {"shell-small-screen",
     [](StillStage& s) {
         s.installProtection();
         // The size passed in is the room the screen leaves, not the window's own size; opening()
         // works out the window from it.
         s.showWindow(steward::WindowSize::opening(QSizeF(1280, 688)));
     }},
    // The smallest window, on the longest section.
    {"shell-smallest",
     [](StillStage& s) {
         s.installProtection();
         s.showWindow(
             QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
         if (ManagementFrame* frame = s.frame()) {
             // The frame is asked for after the window is shown, and the section is selected only
             // if there is one.
             frame->select(ManagementFrame::Section::Boundaries);
         }
     }},
    {"shell-home",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile(
             "relay.state",
             R"({"enrolled":true,"partners":["sam@example.com"],"members":[],"verificationSentTo":[]})");
         s.showWindow();
     }},
    {"shell-keeper-devices-activity",
     [](StillStage& s) {
         s.installProtection();
         keeperMode(s);
         // The log holds one JSON object on each line, so the line break after the record belongs
         // to it. Further records would follow in the same form.
         s.writeStateFile(
             "messages.log",
             R"({"id":"1","ts":"2026-01-01T10:00:00Z","event":"heartbeat","detail":"","status":"sent"})"
             "\n");
         s.showWindow();
         s.frame()->select(ManagementFrame::Section::Devices);
     }},
    {"shell-not-enforcing",
     [](StillStage& s) {
         s.installProtection();
         s.writeRootFile("/etc/hosts", "127.0.0.1 localhost\n");
         s.showWindow();
     }},
    {"shell-notices-all",
     [](StillStage& s) {
         s.installProtection();
         // The first of three notices, each from its own source: the engine's version on disk, the
         // updater's state and an error the engine reports.
         s.writeStateFile("engine.version", "0\n");
         // The state is published directly, so no update is looked for and the still doesn't
         // depend on the network.
         s.updater().publish(steward::Updater::State::Available,
                             steward::Updater::Release{"2.4.0", QString()});
         s.showWindow();
         s.engine().reportError(steward::texts::kInboxUnreachable);
     }},
    {"shell-error-appears",
     [](StillStage& s) {
         s.installProtection();
         s.showWindow();
         // Reported after the window is shown, so the notice has to appear in a layout that is
         // already in place, not in one that opens with it.
         s.engine().reportError(steward::texts::kInboxUnreachable);
     }},
    {"shell-update-failed",
     [](StillStage& s) {
         s.installProtection();
         // A failure carries a message and no release, hence the nullopt. The message is long
         // enough to show how the notice wraps.
         s.updater().publish(steward::Updater::State::Failed, std::nullopt,
                             "Update signature invalid — refusing to install. The download "
                             "did not match the signature this build trusts, so nothing was "
                             "changed on this computer and the current version keeps running.");
         s.showWindow();
     }},
    {"shell-update-downloading",
     [](StillStage& s) {
         s.installProtection();
         s.updater().publish(steward::Updater::State::Downloading);
         // The state is set first and the progress after it; 0.42 is a fraction of the whole, so
         // 42 percent.
         s.updater().publishProgress(0.42);
         s.showWindow();
     }},
    {"shell-awaiting-steward",
     [](StillStage& s) {
         s.installProtection();
         // The file has no content; its presence is what marks the steward as pending.
         s.writeStateFile("partner.pending", "");
         // Removed after installProtection(), so that no steward's password hash is left on the
         // stage beside the pending mark. QFile::remove() just returns false when there is no such
         // file.
         QFile::remove(s.paths().stateFile(steward::statefile::kPartnerHash));
         s.showWindow();
     }},
    {"shell-awaiting-invited",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("partner.pending", "");
         QFile::remove(s.paths().stateFile(steward::statefile::kPartnerHash));
         // What sets this apart from the still above: a steward is named and has been sent a
         // verification, so the wait is for a known person.
         s.writeStateFile("relay.state",
                          R"({"enrolled":true,"partners":["sam@example.com"],)"
                          R"("members":[],"verificationSentTo":["sam@example.com"]})");
         s.showWindow();
     }},
    {"shell-busy",
     [](StillStage& s) {
         s.installProtection();
         s.showWindow();
         s.engine().sendTestAlert(); // the recording runner never answers: busy stays on
     }},
    {"shell-change-password",
     [](StillStage& s) {
         s.installProtection();
         s.showWindow();
         s.frame()->changePassword();
     }},
    {"shell-change-password-mismatch",
     [](StillStage& s) {
         s.installProtection();
         s.showWindow();
         s.frame()->changePassword();
         // The panel's fields have to exist before they can be looked up, so the window settles
         // between opening the panel and filling it in.
         s.settleNow();
         s.find("current")->setProperty("text", "old password");
         s.find("newPass")->setProperty("text", "correct horse");
         // Only the first word of the new password, so the two differ although one begins with the
         // other.
         s.find("confirm")->setProperty("text", "correct");
     }},
    {"shell-unlock",
     [](StillStage& s) {
         s.installProtection();
         s.showWindow();
         // Asking to remove the steward is what brings up the unlock panel; the still stops there,
         // with no password entered.
         s.frame()->removeSteward();
     }},
});

} // namespace
