import QtQuick
import QtQuick.Controls.Basic
import Steward

// Laid over the whole window while the engine works: it dims the window,
// shows a large spinner, and takes every click, wheel turn and key press, so
// nothing underneath can start a second operation.
Item {
    id: root
    required property Notices notices
    visible: notices.busy
    // While shown, the keyboard focus is here and goes nowhere else.
    focus: visible
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onPressed: event => event.accepted = true
    Keys.onReleased: event => event.accepted = true
    Keys.onShortcutOverride: event => event.accepted = true

    Accessible.role: Accessible.Indicator
    Accessible.name: notices.texts.busyName

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(SD2.bg.r, SD2.bg.g, SD2.bg.b, 0.6)
    }
    MouseArea {
        objectName: "overlayBlocker"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }
    Rectangle {
        anchors.centerIn: parent
        width: spinner.implicitWidth + 56
        height: spinner.implicitHeight + 56
        radius: 30
        color: SD2.card
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1125)
        BusyIndicator {
            id: spinner
            anchors.centerIn: parent
            running: root.visible
            palette.dark: SD2.text
            implicitWidth: 40
            implicitHeight: 40
        }
    }
}
