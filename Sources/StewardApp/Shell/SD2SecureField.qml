import QtQuick
import QtQuick.Layouts
import Steward

// A labelled password field: the typed text is masked, there is no control
// that shows it, and Return does nothing. The field and the group around it
// both carry the label, so a screen reader names the field whichever it reads.
ColumnLayout {
    id: root
    property string label
    property alias text: input.text
    readonly property alias input: input
    spacing: 6

    Accessible.role: Accessible.Grouping
    Accessible.name: label

    Text {
        text: root.label
        textFormat: Text.PlainText
        font: SD2Font.body(14, SD2Font.Semibold)
        color: SD2.text2
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 48
        radius: 16
        color: SD2.inset
        border.width: 1.5
        border.color: SD2.outline
        TextInput {
            id: input
            objectName: root.objectName + "Input"
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            echoMode: TextInput.Password
            passwordCharacter: "•"
            font: SD2Font.body(16, SD2Font.Regular)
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
