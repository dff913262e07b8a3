import QtQuick
import Steward

// A capsule toggle: filled while on.
Item {
    id: root
    property string label
    property bool on: false
    signal clicked

    // The chip's own measures.
    readonly property real sidePadding: Space.xxxl
    readonly property real chipHeight: 42
    readonly property real pressedScale: 0.98

    implicitWidth: text.implicitWidth + 2 * root.sidePadding
    implicitHeight: root.chipHeight

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.selected: on
    Accessible.onPressAction: root.clicked()

    SD3PressStyle {
        anchors.fill: parent
        pressScale: root.pressedScale
        focusRadius: height / 2
        onActivated: root.clicked()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.on ? SD3.primary : SD3.inset
            border.width: Size.line
            border.color: root.on ? SD3.clear : SD3.hairline
        }
        Text {
            id: text
            Accessible.role: Accessible.StaticText
            Accessible.name: text.text
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            font: SD3Type.face(root.on ? SD3Type.CalloutStrong : SD3Type.Callout)
            color: root.on ? SD3.primaryText : SD3.text
        }
    }
}
