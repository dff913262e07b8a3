#pragma once

class QGuiApplication;

namespace steward {

class CircleStore;

// Whether some window of the app can be seen: shown, not minimised, and
// exposed on a screen. (A window fully covered by others may still count
// where the window system does not say so.)
bool anyWindowOnScreen();

// Lets the circle store poll only while a window can be seen, and refresh
// each time the app becomes the active application.
void attachCircleToApplication(CircleStore& circle, QGuiApplication& app);

} // namespace steward
