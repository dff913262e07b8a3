import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Steward

// A label over a one-line field on an inset rounded box. Every keystroke is
// reported through `edited`; the owner keeps the text. A secure field hides
// what is typed. The field and the group around it both carry the label: a
// screen reader reads no name out of a password field, only its group's.
// Return in the field does nothing.
ColumnLayout {
    id: root
    property string label
    property string text
    property string prompt
    property bool secure: false
    readonly property alias input: input
    signal edited(string text)

    // The field's own measures.
    readonly property real labelGap: 5
    readonly property real horizontalPadding: 11
    readonly property real verticalPadding: 9

    spacing: root.labelGap
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: root.label

    Text {
        text: root.label
        textFormat: Text.PlainText
        font: SD3Type.face(SD3Type.FootnoteEmphasis)
        color: SD2.text2
        Accessible.ignored: true
    }

    TextField {
        id: input
        objectName: "input"
        Layout.fillWidth: true
        text: root.text
        placeholderText: root.prompt
        placeholderTextColor: SD2.placeholder
        echoMode: root.secure ? TextInput.Password : TextInput.Normal
        // A full-size dot: the brand face's bullet is too small to read on the field.
        passwordCharacter: "\u25CF"
        inputMethodHints: root.secure ? Qt.ImhHiddenText | Qt.ImhNoPredictiveText
                                      | Qt.ImhSensitiveData : Qt.ImhNone
        font: SD3Type.face(SD3Type.Callout)
        color: SD2.text
        selectionColor: SD2.outline
        selectedTextColor: SD2.text
        leftPadding: root.horizontalPadding
        rightPadding: root.horizontalPadding
        topPadding: root.verticalPadding
        bottomPadding: root.verticalPadding
        selectByMouse: true
        Accessible.name: root.label
        background: Rectangle {
            radius: Radius.m
            color: SD2.inset
            border.width: Size.line
            border.color: SD2.fieldBorder
        }
        onTextEdited: root.edited(text)
    }
}
