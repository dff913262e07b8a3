import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Steward

// Four slow breaths with a glowing circle that grows and shrinks with them.
ColumnLayout {
    id: root
    property HomePresenter home
    signal done()
    readonly property alias presenter: presenter

    // The guide's own measures: the circle at the top of a breath, and how small and
    // faint it is at rest.
    readonly property real circleSize: 260
    readonly property real restScale: 0.55
    readonly property real restOpacity: 0.75

    spacing: Space.l
    function gold(a) { return Qt.rgba(SD3.markGold.r, SD3.markGold.g, SD3.markGold.b, a) }
    Layout.fillWidth: true

    BreatheGuidePresenter {
        id: presenter
        home: root.home
        reduceMotion: SD3Motion.reduceMotion
    }
    Component.onCompleted: presenter.run()

    Item {
        objectName: "breathe.circle"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: root.circleSize
        implicitHeight: root.circleSize
        Accessible.role: Accessible.StaticText
        Accessible.name: presenter.circleAccessibleName

        Shape {
            anchors.fill: parent
            scale: presenter.full ? 1 : root.restScale
            opacity: presenter.full ? 1 : root.restOpacity
            Behavior on scale {
                NumberAnimation { duration: presenter.fullChange; easing: SD3Motion.easeInOut }
            }
            Behavior on opacity {
                NumberAnimation { duration: presenter.fullChange; easing: SD3Motion.easeInOut }
            }
            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: root.circleSize / 2; centerY: centerX; centerRadius: centerX
                    focalX: centerX; focalY: centerX
                    GradientStop { position: 0; color: root.gold(0.62) }
                    GradientStop { position: 0.2; color: root.gold(0.52) }
                    GradientStop { position: 0.4; color: root.gold(0.36) }
                    GradientStop { position: 0.6; color: root.gold(0.2) }
                    GradientStop { position: 0.78; color: root.gold(0.08) }
                    GradientStop { position: 0.9; color: root.gold(0.025) }
                    GradientStop { position: 1; color: root.gold(0) }
                }
                PathAngleArc {
                    centerX: root.circleSize / 2
                    centerY: centerX
                    radiusX: centerX
                    radiusY: centerX
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        SD3Text {
            objectName: "breathe.phase"
            anchors.centerIn: parent
            text: presenter.circleText
            style: SD3Type.Heading
            color: SD3.text
        }
    }

    SD3Text {
        objectName: "breathe.line"
        Layout.alignment: Qt.AlignHCenter
        text: presenter.line
        style: SD3Type.Callout
        color: SD3.text2
    }

    SD3Button {
        objectName: "breathe.button"
        Layout.alignment: Qt.AlignHCenter
        label: presenter.buttonTitle
        kind: presenter.done ? SD3ButtonKind.Primary : SD3ButtonKind.Text
        small: !presenter.done
        full: presenter.done
        onClicked: root.done()
    }
}
