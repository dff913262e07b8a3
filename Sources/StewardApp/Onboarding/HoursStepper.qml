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

    // The stepper's own measures.
    readonly property real stepperWidth: 112
    readonly property real stepperHeight: 32
    readonly property real buttonWidth: 32
    readonly property real endOpacity: 0.4

    implicitWidth: control.stepperWidth
    implicitHeight: control.stepperHeight
    leftPadding: control.buttonWidth
    rightPadding: control.buttonWidth

    contentItem: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: control.value
        textFormat: Text.PlainText
        font: SD3Type.face(SD3Type.CalloutStrong)
        color: SD2.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    down.indicator: Item {
        objectName: "decrease"
        x: 0
        width: control.buttonWidth
        height: control.height
        opacity: control.value > control.from ? 1 : control.endOpacity
        Text {
            Accessible.ignored: true
            anchors.centerIn: parent
            text: "\u2212"
            font: SD3Type.face(SD3Type.BodyStrong)
            color: control.down.pressed ? SD2.text2 : SD2.text
        }
    }

    up.indicator: Item {
        objectName: "increase"
        x: control.width - width
        width: control.buttonWidth
        height: control.height
        opacity: control.value < control.to ? 1 : control.endOpacity
        Text {
            Accessible.ignored: true
            anchors.centerIn: parent
            text: "+"
            font: SD3Type.face(SD3Type.BodyStrong)
            color: control.up.pressed ? SD2.text2 : SD2.text
        }
    }

    background: Rectangle {
        radius: height / 2
        color: SD2.inset
        border.width: control.activeFocus ? Size.strongLine : Size.line
        border.color: control.activeFocus ? SD2.primary
                                          : SD2.fieldBorder
    }

    Accessible.role: Accessible.SpinBox
    // The spin box makes its content item a Tab stop of its own, meant for an editable
    // field; this one only shows the value, so the stepper stays one stop.
    Component.onCompleted: contentItem.activeFocusOnTab = false
}
