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

    // The well's own measures.
    readonly property real cornerRadius: 20
    // The placeholder sits where the first typed character will.
    readonly property real placeholderInset: 5
    readonly property real placeholderTop: 1

    Layout.fillWidth: true
    implicitHeight: Math.max(minHeight, editor.contentHeight) + 2 * Space.l
    radius: root.cornerRadius
    color: SD3.inset
    border.width: Size.line
    border.color: highlight ? SD3.primary : SD3.ring

    SD3Text {
        x: Space.l + root.placeholderInset
        y: Space.l + root.placeholderTop
        width: parent.width - 2 * (Space.l + root.placeholderInset)
        visible: editor.text.length === 0
        text: root.placeholder
        style: SD3Type.Body
        color: SD3.text2
        wrapMode: Text.Wrap
    }

    TextEdit {
        id: editor
        x: Space.l
        y: Space.l
        width: parent.width - 2 * Space.l
        height: Math.max(root.minHeight, contentHeight)
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: SD3Type.face(SD3Type.Body)
        color: SD3.text
        selectionColor: SD3.outline
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: root.placeholder
    }
    // Tab moves on, as everywhere in the window: the text takes no tab characters.
    TabLeavesEditor {
        editor: editor
    }
    TapHandler {
        onTapped: editor.forceActiveFocus()
    }
}
