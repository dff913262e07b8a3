import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Steward

// Presents one sheet over the window while `shown` is true, modal, on a dimmed
// window. Each presentation makes the sheet afresh, so its fields start empty.
// The sheet closes itself through its `dismissed` signal, or with Escape;
// either way `dismissed` here tells the owner to clear its flag.
ModalSheet {
    id: host
    property bool shown: false
    property Component sheet
    readonly property Loader sheetLoader: contentItem as Loader
    readonly property Item sheetItem: sheetLoader ? sheetLoader.item as Item : null
    signal dismissed()

    closePolicy: Popup.CloseOnEscape

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) dismissed()

    T.Overlay.modal: Rectangle {
        color: SD2.scrim
    }
    background: Rectangle {
        color: SD2.bg
        radius: Radius.l
        border.width: Size.line
        border.color: SD2.groupBorder
    }
    contentItem: Loader {
        active: host.visible
        sourceComponent: host.sheet
        focus: true
    }
    Connections {
        target: host.sheetItem
        ignoreUnknownSignals: true
        function onDismissed() { host.close() }
    }
}
