import QtQuick
import QtQuick.Layouts
import Steward

// A multi-line field on an inset well, with a placeholder while empty.
Rectangle {
    id: root
    property alias text: editor.text
    property string placeholder
    property real minHeight: 44
    property bool highlight: false
    readonly property alias editor: editor

    Layout.fillWidth: true
    implicitHeight: Math.max(minHeight, editor.contentHeight) + 28
    radius: 20
    color: SD3.inset
    border.width: 1
    border.color: highlight ? SD3.primary : Qt.rgba(1, 1, 1, 0.1375)

    SD3Text {
        x: 14 + 5
        y: 14 + 1
        width: parent.width - 38
        visible: editor.text.length === 0
        text: root.placeholder
        style: SD3Type.Body
        color: SD3.text2
        wrapMode: Text.Wrap
    }

    TextEdit {
        id: editor
        x: 14
        y: 14
        width: parent.width - 28
        height: Math.max(root.minHeight, contentHeight)
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: SD3Type.named("Urbanist-Regular", 17, SD3Type.Regular)
        color: SD3.text
        selectionColor: SD3.outline
        selectByMouse: true
        // Tab moves on, as everywhere in the window: the text takes no tab characters.
        activeFocusOnTab: true
        Keys.onTabPressed: editor.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        Keys.onBacktabPressed: editor.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        Accessible.role: Accessible.EditableText
        Accessible.name: root.placeholder
    }
    TapHandler {
        onTapped: editor.forceActiveFocus()
    }
}
