import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Steward

// A card with no fill, outlined inside its edge by a dashed line: the caller's content in
// a column, padded. For asides that are not the screen's own content, such as a note.
Item {
    id: root
    property real radius: Radius.m
    property real lineWidth: Size.strongLine
    property color lineColor: SD2.outline
    // Points drawn and points left out along the line.
    property real dash: 5
    property real gap: 4
    property real horizontalPadding: Space.l
    property real verticalPadding: Space.m
    default property alias content: body.data

    implicitWidth: body.implicitWidth + 2 * horizontalPadding
    implicitHeight: body.implicitHeight + 2 * verticalPadding

    Shape {
        anchors.fill: parent
        // Drawn into a layer of its own: without a graphics device the scene is drawn
        // in software, which doesn't hold a path to a scrolling area's edge, and a
        // layer is held like any image.
        layer.enabled: true
        ShapePath {
            strokeColor: root.lineColor
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            // The pattern is counted in line widths.
            dashPattern: [root.dash / root.lineWidth, root.gap / root.lineWidth]
            PathSvg {
                // The line's centre runs half a line inside the edge.
                readonly property real i: root.lineWidth / 2
                readonly property real r: root.radius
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

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.leftMargin: root.horizontalPadding
        anchors.rightMargin: root.horizontalPadding
        anchors.topMargin: root.verticalPadding
        anchors.bottomMargin: root.verticalPadding
        spacing: 0
    }
}
