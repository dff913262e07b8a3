import QtQuick
import QtQuick.Templates as T
import Steward

// A button in the SD2 style: a capsule of one of three kinds, 48 tall (40 when small),
// as wide as its label and padding. Pressed, it is drawn at 82 %; there is no animation
// and no separate disabled look.
T.AbstractButton {
    id: control
    property int kind: SD2ButtonKind.Primary
    property bool small: false

    readonly property color foreground: SD2ButtonKind.foreground(kind)

    leftPadding: SD2ButtonKind.padding(kind, small)
    rightPadding: SD2ButtonKind.padding(kind, small)
    topPadding: 0
    bottomPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: SD2ButtonKind.height(kind, small)
    opacity: down ? SD2.pressedOpacity : 1
    focusPolicy: Qt.StrongFocus

    Accessible.name: text
    // Qt Quick's own press action does not click a templated button. Pressed so, the
    // button is noted as activated, as a click gives it the focus.
    Accessible.onPressAction: {
        if (!control.enabled)
            return
        ActivatedControl.note(control)
        control.clicked()
    }
    // Return and Enter click a focused button, as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        objectName: "label"
        text: control.text
        textFormat: Text.PlainText
        font: SD2Font.body(16, SD2Font.Medium)
        color: control.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Only a button given less than its label's width, such as one of two sharing a
        // row, breaks the label onto a second line.
        wrapMode: Text.Wrap
        maximumLineCount: 2
    }

    background: Rectangle {
        objectName: "capsule"
        radius: height / 2
        color: SD2ButtonKind.fill(control.kind)
        border.width: 1
        border.color: SD2ButtonKind.border(control.kind)
        SD3FocusRing {
            shown: control.visualFocus
            controlRadius: control.height / 2
        }
    }
}
