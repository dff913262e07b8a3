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
    // The toolkit's own controls in this window (the file dialog of "Add a photo") in the
    // app's colours: dark surfaces, made opaque over the background as the toolkit's
    // styles expect, and light buttons with dark text, as the app's main buttons are (the
    // dialog's path bar, white whatever the colours, takes the header's dark surface and
    // the window's text once open: `ToolkitDialog.matchPathBar`).
    // The app's own components take their colours from SD3 and SD2.
    readonly property color toolkitSurface: Qt.tint(SD3.bg, SD3.card)
    readonly property color toolkitRaised: Qt.tint(SD3.bg, SD3.buttonBorder)
    readonly property color toolkitLine: Qt.tint(SD3.bg, SD3.ring)
    // Scroll bars draw their handles in `mid` and `dark`, which stay the system's.
    SystemPalette {
        id: systemColours
    }
    palette {
        window: window.toolkitSurface
        windowText: SD3.text
        base: SD3.bg
        alternateBase: window.toolkitSurface
        text: SD3.text
        placeholderText: SD3.text2
        button: SD3.primary
        buttonText: SD3.primaryText
        brightText: SD3.text
        highlight: SD3.outline
        highlightedText: SD3.text
        light: window.toolkitRaised
        midlight: window.toolkitLine
        mid: systemColours.mid
        dark: systemColours.dark
        shadow: SD3.bg
        link: SD3.primary
        toolTipBase: window.toolkitSurface
        toolTipText: SD3.text
        disabled.windowText: SD3.text2
        disabled.text: SD3.text2
        disabled.buttonText: SD3.outline
    }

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
