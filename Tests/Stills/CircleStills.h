#pragma once

#include "Stills.h"

#include <QString>

// The circle the screens of the account are photographed in, shared by the
// circle's, the devices' and the account's stills.
namespace steward::stills {

// Jordan's circle, as Jordan's own computer sees it: protection installed,
// signed in, Sam the steward and Alex a member who has not confirmed yet, with
// devices, messages, events and reports answered by the stage.
void circleOfJordan(StillStage& s, bool withPhoto = false);

// A screen alone by its path under the modules' resources
// ("Circle/SupportCircleView", "Stills/CircleView"), given the three stores,
// at the size of the window's content; `pane` selects a pane of the circle
// screen by its name.
void showScreen(StillStage& s, const QString& view, const QString& pane = QString());

} // namespace steward::stills
