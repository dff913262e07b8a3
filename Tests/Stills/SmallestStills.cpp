// Every section of the management window at the smallest size the window
// allows, for steward-shots; the keyboard's focus on a control below Home's
// fold, scrolled into sight.
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Shell/WindowSize.h"
#include "Stills.h"

#include <QQuickItem>

namespace {

using steward::ManagementFrame;
using steward::StillStage;

void smallest(StillStage& s, ManagementFrame::Section section) {
    s.installProtection();
    s.showWindow(QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
    s.frame()->select(section);
    s.settleNow();
}

const steward::StillRegistration stills({
    {"smallest-home", [](StillStage& s) { smallest(s, ManagementFrame::Section::Home); }},
    {"smallest-boundaries",
     [](StillStage& s) { smallest(s, ManagementFrame::Section::Boundaries); }},
    {"smallest-safekeeper",
     [](StillStage& s) { smallest(s, ManagementFrame::Section::SafeKeeper); }},
    {"smallest-circle-signed-out",
     [](StillStage& s) { smallest(s, ManagementFrame::Section::Circle); }},
    {"smallest-devices", [](StillStage& s) { smallest(s, ManagementFrame::Section::Devices); }},
    {"smallest-account", [](StillStage& s) { smallest(s, ManagementFrame::Section::Account); }},
    {"smallest-change-password",
     [](StillStage& s) {
         smallest(s, ManagementFrame::Section::SafeKeeper);
         s.frame()->changePassword();
         s.settleNow();
     }},
    {"smallest-unlock",
     [](StillStage& s) {
         smallest(s, ManagementFrame::Section::Account);
         s.frame()->removeSteward();
         s.settleNow();
     }},
    // The last control of the signed-out circle's form, reached by Tab.
    {"smallest-focus-below-fold",
     [](StillStage& s) {
         smallest(s, ManagementFrame::Section::Circle);
         if (QQuickItem* item = s.find(QStringLiteral("signIn.switch"))) {
             item->forceActiveFocus(Qt::TabFocusReason);
         }
         s.settleNow();
     }},
});

} // namespace
