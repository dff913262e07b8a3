// The Account section's screen states for steward-shots: signed in with and
// without a photo, signed out, and the photo dialog open.
#include "CircleStills.h"
#include "Shell/ManagementFrame.h"

#include <QQuickItem>

namespace {

using steward::StillStage;
using steward::stills::circleOfJordan;
using steward::stills::showScreen;

const steward::StillRegistration stills({
    {"account-no-photo",
     [](StillStage& s) {
         circleOfJordan(s);
         showScreen(s, "Account/AccountView");
     }},
    {"account-photo",
     [](StillStage& s) {
         circleOfJordan(s, true);
         showScreen(s, "Account/AccountView");
     }},
    {"account-signed-out", [](StillStage& s) { showScreen(s, "Account/AccountView"); }},
    // "Add a photo" pressed in the window: the file dialog, in the person's
    // Pictures folder or home.
    {"account-photo-dialog",
     [](StillStage& s) {
         circleOfJordan(s);
         s.showWindow();
         s.frame()->select(steward::ManagementFrame::Section::Account);
         s.settleNow();
         for (QQuickItem* up = s.find(QStringLiteral("addPhoto")); up != nullptr;
              up = up->parentItem()) {
             if (up->metaObject()->indexOfMethod("addPhoto()") >= 0) {
                 QMetaObject::invokeMethod(up, "addPhoto");
                 break;
             }
         }
         s.settleNow();
     }},
});

} // namespace
