// The shell's screen states for steward-shots.
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Shell/Ui/Stills.h"

namespace {

using steward::ManagementFrame;
using steward::StillStage;

void keeperMode(StillStage& s) {
    s.engine().setMode(steward::StewardMode::honorKeeper);
}

// Each entry pairs a still's name with the steps that stage it. Files and the keeper mode are set
// before showWindow, so the window opens on a state that is already in place.
const steward::StillRegistration stills({
    {"shell-onboarding", [](StillStage& s) { s.showWindow(); }},
    {"shell-home",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile("relay.state",
                          R"({"enrolled":true,"partners":["sam@example.com"],"members":[],"verificationSentTo":[]})");
         s.showWindow();
     }},
    {"shell-keeper-devices-activity",
     [](StillStage& s) {
         s.installProtection();
         keeperMode(s);
         // The log gets one JSON record ended by a newline.
         s.writeStateFile("messages.log",
                          R"({"id":"1","ts":"2026-01-01T10:00:00Z","event":"heartbeat","detail":"","status":"sent"})"
                          "\n");
         s.showWindow();
         s.frame()->select(ManagementFrame::Section::Devices);
     }},
    {"shell-not-enforcing",
     [](StillStage& s) {
         s.installProtection();
         // Written after installProtection, so the hosts file the window opens on holds only the
         // localhost line.
         s.writeRootFile("/etc/hosts", "127.0.0.1 localhost\n");
         s.showWindow();
     }},
});

} // namespace
