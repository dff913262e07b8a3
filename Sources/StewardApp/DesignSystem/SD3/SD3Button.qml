import QtQuick
import QtQuick.Layouts
import Steward

// A capsule button in one of four kinds, 48 tall (40 when small). `full` takes the width
// offered with the label centred. Disabled, it is drawn at 45 % and ignores clicks.
Item {
    id: root
    property string label
    property string systemImage
    property int kind: SD3ButtonKind.Primary
    property bool small: false
    property bool full: false
    property bool disabled: false
    signal clicked

    readonly property color foreground: SD3ButtonKind.foreground(kind)
    readonly property real horizontalPadding: SD3ButtonKind.padding(kind, small)

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: SD3ButtonKind.height(kind, small)
    Layout.fillWidth: full
    Layout.preferredHeight: implicitHeight
    opacity: disabled ? SD3.disabledOpacity : 1
    // The real state, so assistive technology tells a disabled button.
    enabled: !disabled

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: surface.activate()

    SD3PressStyle {
        id: surface
        anchors.fill: parent
        pressScale: 0.98
        active: !root.disabled
        focusRadius: height / 2
        onActivated: {
            if (root.disabled)
                return
            root.clicked()
        }

        Rectangle {
            objectName: "capsule"
            anchors.fill: parent
            radius: height / 2
            color: SD3ButtonKind.fill(root.kind)
            border.width: 1
            border.color: SD3ButtonKind.border(root.kind)
        }

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                visible: root.systemImage.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.systemImage
                size: 15
                color: root.foreground
            }
            Text {
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Label)
                color: root.foreground
            }
        }
    }
}
