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
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    Rectangle {
        objectName: "overlayCard"
        anchors.centerIn: parent
        width: card.implicitWidth + 56
        height: card.implicitHeight + 56
        radius: 30
        color: SD2.bg

        Rectangle {
            anchors.fill: parent
            radius: 30
            color: SD2.card
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1125)
        }

        ColumnLayout {
            id: card
            anchors.centerIn: parent
            spacing: 14

            // An indeterminate progress mark: an arc turning while shown.
            Item {
                objectName: "overlayProgress"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 32
                implicitHeight: 32
                Accessible.role: Accessible.ProgressBar
                Accessible.name: root.title
                Shape {
                    id: spinner
                    anchors.fill: parent
                    layer.enabled: true
                    layer.samples: 4
                    ShapePath {
                        strokeColor: Qt.rgba(SD2.text.r, SD2.text.g, SD2.text.b, 0.18)
                        strokeWidth: 3
                        fillColor: "transparent"
                        PathAngleArc { centerX: 16; centerY: 16; radiusX: 13; radiusY: 13; startAngle: 0; sweepAngle: 360 }
                    }
                    ShapePath {
                        strokeColor: SD2.text
                        strokeWidth: 3
                        capStyle: ShapePath.RoundCap
                        fillColor: "transparent"
                        PathAngleArc { centerX: 16; centerY: 16; radiusX: 13; radiusY: 13; startAngle: -90; sweepAngle: 100 }
                    }
                    RotationAnimator on rotation {
                        running: root.visible && !SD3Motion.reduceMotion
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                    }
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.head(20)
                color: SD2.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 360
                Layout.preferredWidth: Math.min(360, implicitWidth)
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: SD2Font.body(14, SD2Font.Regular)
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
