import QtQuick
import QtQuick.Controls
import Steward

// A modal sheet over the window: the panel is made afresh each time it opens and let go
// when it closes, so every opening starts with empty fields. Outside clicks and Escape
// close it through the panel's own close.
Popup {
    id: root
    property Component panel
    readonly property Item panelItem: loader.item

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 26
        color: SD3.bg
        border.width: 1
        border.color: SD3.hairline
    }
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    contentItem: Loader {
        id: loader
        active: root.visible
        sourceComponent: root.panel
    }
}
