#pragma once

class QQmlEngine;

namespace steward {

// Whether the window's file dialog can be made in `engine`. Without a
// platform dialog, Qt draws its own in QML from modules the distribution
// packages separately; opening the dialog while one of them is missing
// brings the whole app down, so the window asks first.
bool fileDialogAvailable(QQmlEngine* engine);

} // namespace steward
