import QtQuick
import QtQuick.Shapes
import Steward

// An indeterminate progress indicator that draws at any size, 16 points up: three
// quarters of a ring, a tenth of the side thick (never under 2), turning once a second
// while it runs and is shown. It turns on the render thread and stops when hidden.
Item {
    id: root
    property real size: 20
    property color color: SD2.text
    property bool running: true

    implicitWidth: size
    implicitHeight: size
    // What is being waited for is said by the view around it.
    Accessible.ignored: true

    Shape {
        id: ring
        anchors.fill: parent
        // Drawn once, smoothed, into a texture that the animator turns.
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        readonly property real stroke: Math.max(2, root.size / 10)
        ShapePath {
            strokeColor: root.color
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - ring.stroke) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
