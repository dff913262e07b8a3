// The keyboard's focus ring in the management window, for steward-shots: on a
// rail button, on a button of a section and on a clickable row.
#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Stills.h"

#include <QQuickItem>

namespace {

using steward::ManagementFrame;
using steward::StillStage;

// SafeKeeper with a steward, and the keyboard's focus on `objectName`.
void focusedOnSafeKeeper(StillStage& s, const QString& objectName) {
    s.installProtection();
    s.writeStateFile(
        "relay.state",
        R"({"enrolled":true,"partners":["sam@example.com"],"members":[],"verificationSentTo":[]})");
    s.showWindow();
    s.frame()->select(ManagementFrame::Section::SafeKeeper);
    s.settleNow();
    if (QQuickItem* item = s.find(objectName)) {
        item->forceActiveFocus(Qt::TabFocusReason);
    }
    s.settleNow();
}

const steward::StillRegistration stills({
    {"shell-focus-rail", [](StillStage& s) { focusedOnSafeKeeper(s, "navSafeKeeper"); }},
    {"shell-focus-button", [](StillStage& s) { focusedOnSafeKeeper(s, "changePasswordButton"); }},
    {"shell-focus-row", [](StillStage& s) { focusedOnSafeKeeper(s, "askRow"); }},
});

} // namespace
