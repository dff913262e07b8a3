import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Steward

// Lies over the whole wizard while protection is being set up: the window
// dimmed and a card that says what is happening. It takes every click and
// key, so nothing under it can be started twice.
Item {
    id: root
    property string title
    property string text

    // The overlay's own measures.
    readonly property real spinnerSize: 32
    readonly property real spinnerLine: 3
    readonly property real spinnerArc: 100
    readonly property int spinnerTurnMs: 900
    readonly property real textWidth: 360

    // Pointer input stops here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: SD2.scrim
    }

    Rectangle {
        objectName: "overlayCard"
        anchors.centerIn: parent
        width: card.implicitWidth + 2 * Space.page
        height: card.implicitHeight + 2 * Space.page
        radius: Radius.xl
        color: SD2.bg

        Rectangle {
            anchors.fill: parent
            radius: Radius.xl
            color: SD2.card
            border.width: Size.line
            border.color: SD2.groupBorder
        }

        ColumnLayout {
            id: card
            anchors.centerIn: parent
            spacing: Space.l

            // An indeterminate progress mark: an arc turning while shown.
            Item {
                objectName: "overlayProgress"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: root.spinnerSize
                implicitHeight: root.spinnerSize
                Accessible.role: Accessible.ProgressBar
                Accessible.name: root.title
                Shape {
                    id: spinner
                    anchors.fill: parent
                    layer.enabled: true
                    layer.samples: 4
                    ShapePath {
                        strokeColor: SD2.progressTrack
                        strokeWidth: root.spinnerLine
                        fillColor: SD3.clear
                        PathAngleArc {
                            centerX: root.spinnerSize / 2
                            centerY: root.spinnerSize / 2
                            radiusX: root.spinnerSize / 2 - root.spinnerLine
                            radiusY: radiusX
                            startAngle: 0
                            sweepAngle: 360
                        }
                    }
                    ShapePath {
                        strokeColor: SD2.text
                        strokeWidth: root.spinnerLine
                        capStyle: ShapePath.RoundCap
                        fillColor: SD3.clear
                        PathAngleArc {
                            centerX: root.spinnerSize / 2
                            centerY: root.spinnerSize / 2
                            radiusX: root.spinnerSize / 2 - root.spinnerLine
                            radiusY: radiusX
                            startAngle: -90
                            sweepAngle: root.spinnerArc
                        }
                    }
                    RotationAnimator on rotation {
                        running: root.visible && !SD3Motion.reduceMotion
                        from: 0
                        to: 360
                        duration: root.spinnerTurnMs
                        loops: Animation.Infinite
                    }
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.font(SD2Font.Heading)
                color: SD2.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: root.textWidth
                Layout.preferredWidth: Math.min(root.textWidth, implicitWidth)
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: SD3Type.face(SD3Type.Caption)
                color: SD2.text2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Keys stop here too: the overlay holds the focus while it is shown.
    focus: visible
    Keys.onPressed: event => event.accepted = true
    Keys.onReleased: event => event.accepted = true
    Keys.onShortcutOverride: event => event.accepted = true
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
}
