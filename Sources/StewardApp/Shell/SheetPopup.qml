import QtQuick
import QtQuick.Controls
import Steward

// A modal sheet over the window: the panel is made afresh each time it opens and let go
// when it closes, so every opening starts with empty fields. Outside clicks and Escape
// close it through the panel's own close.
ModalSheet {
    id: root
    property Component panel
    // The open panel; null while the sheet is closed.
    readonly property Item panelItem: panelSlot.count > 0 ? panelSlot.itemAt(0) : null

    closePolicy: Popup.CloseOnPressOutside
    background: Rectangle {
        radius: Radius.l
        color: SD3.bg
        border.width: Size.line
        border.color: SD3.hairline
    }
    Overlay.modal: Rectangle {
        color: SD3.scrim
    }
    contentWidth: root.panelItem ? root.panelItem.implicitWidth : 0
    contentHeight: root.panelItem ? root.panelItem.implicitHeight : 0

    // One panel while the sheet shows, none once it has closed. A repeater rather than a
    // loader: only a repeater can make a panel declared in a file whose components are
    // bound to it.
    Repeater {
        id: panelSlot
        model: root.visible ? 1 : 0
        delegate: root.panel
        // The panel, a named dialog, has the focus first; the first Tab goes on to its
        // first control.
        onItemAdded: (index, item) => item.focus = true
    }
}
