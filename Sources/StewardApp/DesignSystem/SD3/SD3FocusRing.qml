import QtQuick
import QtQuick.Shapes
import Steward

// The keyboard's mark on the focused control: a 2-point ring in the primary colour, 3
// points outside the control's shape (or where `anchors.margins` puts it), following its
// corners. It is drawn while `shown`.
//
// The ring is a path, not a bordered rectangle: drawn in software at a fractional scale
// (150 %), a rectangle's rounded border is put together from corner pieces that land half a
// pixel off its straight edges, so the corners show steps. A path is drawn in one stroke.
Item {
    id: root
    objectName: "focusRing"
    property bool shown: false
    // The corner radius of the control's own shape.
    property real controlRadius: 16
    // The ring's own corner radius, at its outer edge.
    readonly property real radius: Math.min(Math.max(0, controlRadius - anchors.margins),
                                            width / 2, height / 2)
    readonly property real lineWidth: 2

    anchors.fill: parent
    anchors.margins: -3
    visible: shown
    Accessible.ignored: true

    Shape {
        anchors.fill: parent
        // In a layer of its own: drawn in software, a path isn't held to a scrolling area's
        // edge, and a layer is held like any image.
        ShapePath {
            strokeColor: SD3.primary
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            PathSvg {
                // The line's centre runs half a line inside the edge.
                readonly property real i: root.lineWidth / 2
                readonly property real r: Math.max(0, root.radius - i)
                readonly property real w: root.width - i
                readonly property real h: root.height - i
                path: "M " + (i + r) + " " + i + " H " + (w - r) + " A " + r + " " + r + " 0 0 1 "
                      + w + " " + (i + r) + " V " + (h - r) + " A " + r + " " + r + " 0 0 1 "
                      + (w - r) + " " + h + " H " + (i + r) + " A " + r + " " + r + " 0 0 1 "
                      + i + " " + (h - r) + " V " + (i + r) + " A " + r + " " + r + " 0 0 1 "
                      + (i + r) + " " + i + " Z"
            }
        }
    }
}
