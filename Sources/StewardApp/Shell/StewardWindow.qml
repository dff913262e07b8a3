import QtQuick
import QtQuick.Window
import Steward

// The main window. Its content is made afresh each time the window is shown
// and let go when it is closed, so a reopened window starts from its initial
// state (the selected section survives in the settings).
Window {
    id: window
    required property Engine engine
    required property Updater updater
    required property AccountStore accounts
    required property CircleStore circle

    title: "Steward"
    // The ideal size, scaled down to what the screen has free, proportions kept.
    readonly property size opening: WindowSize.openingSize(Screen.desktopAvailableWidth,
                                                           Screen.desktopAvailableHeight)
    minimumWidth: WindowSize.minimumWidth
    minimumHeight: WindowSize.minimumHeight
    width: opening.width
    height: opening.height
    color: SD3.bg

    Loader {
        objectName: "content"
        anchors.fill: parent
        active: window.visible
        // Made by the Loader, which in Qt 6.4 cannot make bound components: the view
        // reads this file's ids through its creation context, which qmllint cannot follow.
        // qmllint disable unqualified
        sourceComponent: RootView {
            engine: window.engine
            updater: window.updater
            accounts: window.accounts
            circle: window.circle
        }
        // qmllint enable unqualified
    }

    // Ctrl+Q quits the app, as desktop apps do (closing the window leaves it
    // running in the tray).
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }
}
