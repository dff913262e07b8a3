/*
 * Ties the circle store to the app's windows: the store gets a function that tests for a visible
 * window, and is told when the app becomes active.
 */
#include "CircleWindowHooks.h"

#include "BackendClient/CircleStore.h"

#include <QGuiApplication>
#include <QWindow>

namespace steward {

bool anyWindowOnScreen() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow* window : windows) {
        if (window->isVisible() && window->isExposed() &&
            window->visibility() != QWindow::Minimized) {
            return true;
        }
    }
    return false;
}

void attachCircleToApplication(CircleStore& circle, QGuiApplication& app) {
    circle.setOnScreenCheck(&anyWindowOnScreen);
    // With the circle as context object, Qt drops the connection when it is destroyed, before the
    // captured reference could dangle.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &circle,
                     [&circle](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             circle.applicationBecameActive();
                         }
                     });
}

} // namespace steward
