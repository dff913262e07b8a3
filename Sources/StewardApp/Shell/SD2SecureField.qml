import QtQuick
import QtQuick.Layouts
import Steward

// A labelled password field: the typed text is masked, there is no control
// that shows it, and Return does nothing. The field and the group around it
// both carry the label, so a screen reader names the field whichever it reads.
ColumnLayout {
    id: root
    property string label
    readonly property real fieldHeight: 48
    property alias text: input.text
    readonly property alias input: input
    spacing: Space.xs

    Accessible.role: Accessible.Grouping
    Accessible.name: label

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: root.label
        textFormat: Text.PlainText
        font: SD3Type.face(SD3Type.CaptionEmphasis)
        color: SD2.text2
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: root.fieldHeight
        radius: Radius.m
        color: SD2.inset
        border.width: Size.strongLine
        border.color: SD2.outline
        TextInput {
            id: input
            objectName: root.objectName + "Input"
            anchors.fill: parent
            anchors.leftMargin: Space.l
            anchors.rightMargin: Space.l
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            echoMode: TextInput.Password
            // A full-size dot: the brand face's bullet is too small to read on the field.
            passwordCharacter: "\u25CF"
            font: SD3Type.face(SD3Type.Lead)
            color: SD2.text
            selectionColor: SD2.primary
            activeFocusOnTab: true
            Keys.onReturnPressed: event => event.accepted = true
            Keys.onEnterPressed: event => event.accepted = true
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.description: root.label
            Accessible.passwordEdit: true
        }
    }
}
