import QtQuick
import Steward

// The keyboard's mark on the focused control: a 2-point ring in the primary colour, 3
// points outside the control's shape (or where `anchors.margins` puts it), following its
// corners. It is drawn while `shown`.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    // The corner radius of the control's own shape.
    property real controlRadius: 16

    anchors.fill: parent
    anchors.margins: -3
    radius: Math.max(0, controlRadius - anchors.margins)
    color: "transparent"
    border.width: 2
    border.color: SD3.primary
    visible: shown
    Accessible.ignored: true
}
