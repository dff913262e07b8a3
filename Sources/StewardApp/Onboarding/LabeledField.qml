import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Steward

// A label over a one-line field on an inset rounded box. Every keystroke is
// reported through `edited`; the owner keeps the text. A secure field hides
// what is typed. Return in the field does nothing.
ColumnLayout {
    id: root
    property string label
    property string text
    property string prompt
    property bool secure: false
    readonly property alias input: input
    signal edited(string text)

    spacing: 5
    Layout.fillWidth: true

    Text {
        text: root.label
        textFormat: Text.PlainText
        font: SD2Font.body(13, SD2Font.Semibold)
        color: SD2.text2
        Accessible.ignored: true
    }

    TextField {
        id: input
        objectName: "input"
        Layout.fillWidth: true
        text: root.text
        placeholderText: root.prompt
        placeholderTextColor: Qt.rgba(SD2.text2.r, SD2.text2.g, SD2.text2.b, 0.7)
        echoMode: root.secure ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        inputMethodHints: root.secure ? Qt.ImhHiddenText | Qt.ImhNoPredictiveText
                                      | Qt.ImhSensitiveData : Qt.ImhNone
        font: SD2Font.body(15, SD2Font.Regular)
        color: SD2.text
        selectionColor: SD2.outline
        selectedTextColor: SD2.text
        leftPadding: 11
        rightPadding: 11
        topPadding: 9
        bottomPadding: 9
        selectByMouse: true
        Accessible.name: root.label
        background: Rectangle {
            radius: 16
            color: SD2.inset
            border.width: 1
            border.color: Qt.rgba(SD2.outline.r, SD2.outline.g, SD2.outline.b, 0.55)
        }
        onTextEdited: root.edited(text)
    }
}
