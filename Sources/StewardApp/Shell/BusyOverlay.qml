import QtQuick
import Steward

// Laid over the whole window while the engine works: it dims the window,
// shows a large spinner, and takes every click, wheel turn and key press, so
// nothing underneath can start a second operation.
Item {
    id: root
    readonly property real spinnerSize: 40
    required property Notices notices
    visible: notices.busy
    // While shown, the keyboard focus is here and goes nowhere else; once the work is
    // done it goes back to the control that had it.
    property Item focusBefore: null
    onVisibleChanged: {
        if (visible) {
            focusBefore = Window.activeFocusItem
            forceActiveFocus()
            return
        }
        const back = focusBefore
        focusBefore = null
        const now = Window.activeFocusItem
        if (back && back.visible && back.enabled && (!now || now === root || !now.activeFocusOnTab))
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onPressed: event => event.accepted = true
    Keys.onReleased: event => event.accepted = true
    Keys.onShortcutOverride: event => event.accepted = true

    Accessible.role: Accessible.Indicator
    Accessible.name: notices.texts.busyName

    Rectangle {
        anchors.fill: parent
        color: SD2.busyVeil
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
        width: spinner.implicitWidth + 2 * Space.page
        height: spinner.implicitHeight + 2 * Space.page
        radius: Radius.xl
        color: SD2.card
        border.width: Size.line
        border.color: SD2.groupBorder
        SD2Spinner {
            id: spinner
            anchors.centerIn: parent
            size: root.spinnerSize
            color: SD2.text
            running: root.visible
        }
    }
}
