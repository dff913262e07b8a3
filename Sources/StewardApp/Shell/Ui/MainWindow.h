#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

namespace steward {

class AccountStore;
class CircleStore;
class Engine;
class Updater;

// The one main window, for code outside its view tree: the tray's
// "Open Steward", a second launch of the program, the app's start. The
// window is made at its first showing and kept; closing it only hides it.
class MainWindow : public QObject {
    Q_OBJECT

public:
    struct Stores {
        Engine* engine;
        Updater* updater;
        AccountStore* accounts;
        CircleStore* circle;
    };

    explicit MainWindow(Stores stores, QObject* parent = nullptr);
    ~MainWindow() override;

    // Shows the window (making it the first time), brings it to the front and
    // asks for the keyboard focus. False when the window could not be made.
    bool show();
    // True while the window is shown.
    bool isShowing() const;

    QQuickWindow* window() const { return window_; }
    QQmlEngine& qmlEngine() { return qml_; }

private:
    bool create();

    Stores stores_;
    QQmlEngine qml_;
    QPointer<QQuickWindow> window_;
};

} // namespace steward
