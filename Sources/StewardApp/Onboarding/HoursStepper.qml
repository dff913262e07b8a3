import QtQuick
import QtQuick.Templates as T
import Steward

// A stepper without a label: the value between a minus and a plus button,
// stopping at its ends. The arrow keys step it too.
T.SpinBox {
    id: control
    from: 1
    to: 168
    stepSize: 1
    editable: false
    focusPolicy: Qt.StrongFocus

    implicitWidth: 112
    implicitHeight: 32
    leftPadding: 32
    rightPadding: 32

    contentItem: Text {
        text: control.value
        textFormat: Text.PlainText
        font: SD2Font.body(15, SD2Font.Medium)
        color: SD2.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    down.indicator: Item {
        objectName: "decrease"
        x: 0
        width: 32
        height: control.height
        opacity: control.value > control.from ? 1 : 0.4
        Text {
            anchors.centerIn: parent
            text: "\u2212"
            font: SD2Font.body(17, SD2Font.Medium)
            color: control.down.pressed ? SD2.text2 : SD2.text
        }
    }

    up.indicator: Item {
        objectName: "increase"
        x: control.width - width
        width: 32
        height: control.height
        opacity: control.value < control.to ? 1 : 0.4
        Text {
            anchors.centerIn: parent
            text: "+"
            font: SD2Font.body(17, SD2Font.Medium)
            color: control.up.pressed ? SD2.text2 : SD2.text
        }
    }

    background: Rectangle {
        radius: height / 2
        color: SD2.inset
        border.width: control.activeFocus ? 1.5 : 1
        border.color: control.activeFocus ? SD2.primary
                                          : Qt.rgba(SD2.outline.r, SD2.outline.g, SD2.outline.b, 0.55)
    }

    Accessible.role: Accessible.SpinBox
}
