import QtQuick
import Steward

// A capsule toggle: filled while on.
Item {
    id: root
    property string label
    property bool on: false
    signal clicked

    implicitWidth: text.implicitWidth + 40
    implicitHeight: 42

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.selected: on
    Accessible.onPressAction: root.clicked()

    SD3PressStyle {
        anchors.fill: parent
        pressScale: 0.98
        focusRadius: height / 2
        onActivated: root.clicked()

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.on ? SD3.primary : SD3.inset
            border.width: 1
            border.color: root.on ? "transparent" : Qt.rgba(1, 1, 1, 0.1125)
        }
        Text {
            id: text
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            font: SD3Type.face(root.on ? SD3Type.CalloutStrong : SD3Type.Callout)
            color: root.on ? SD3.primaryText : SD3.text
        }
    }
}
