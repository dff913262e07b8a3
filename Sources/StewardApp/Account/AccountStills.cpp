// The Account section's screen states for steward-shots: signed in with and
// without a photo, and signed out.
#include "Circle/CircleStills.h"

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
});

} // namespace
