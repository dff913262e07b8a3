import QtQuick
import Steward

// A single-line text entry in an inset capsule, 48 tall, taking the width offered. The
// placeholder shows while the text is empty; Return calls `submitted` and leaves the text
// as it is. The look does not change with keyboard focus. A screen reader names the field
// by its `label` (the question the field answers) and reads the placeholder, an example
// of what to type, as its description; a field without a label is named by its placeholder.
FocusScope {
    id: root
    property string placeholder
    property string label
    readonly property string accessibleName: label.length > 0 ? label : placeholder
    property alias text: input.text
    property alias input: input
    signal submitted

    implicitWidth: 240
    implicitHeight: 48
    height: 48
    activeFocusOnTab: true

    // The text input inside takes the focus, so it is the field a screen reader names.
    Accessible.name: accessibleName
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: SD3.inset
        border.width: 1
        border.color: SD3.ring
    }

    TextInput {
        id: input
        objectName: "input"
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        verticalAlignment: TextInput.AlignVCenter
        font: SD3Type.face(SD3Type.Body)
        color: SD3.text
        selectionColor: SD3.outline
        selectedTextColor: SD3.text
        clip: true
        focus: true
        onAccepted: root.submitted()
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        Accessible.description: root.label.length > 0 ? root.placeholder : ""
    }

    Text {
        objectName: "placeholder"
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0
        text: root.placeholder
        textFormat: Text.PlainText
        font: input.font
        color: SD3.text2
        elide: Text.ElideRight
    }

    TapHandler {
        onTapped: input.forceActiveFocus()
    }
}
