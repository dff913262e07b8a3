import QtQuick
import Steward

// The mark at `size` points in the colour of a protection state, with a small
// status badge hanging over its bottom-right corner when protection is not
// fully active. One accessible element carrying the state's label.
Item {
    id: root

    // A ProtectionState; Online until set.
    property alias state: canvas.protectionState
    property real size: 64

    implicitWidth: size
    implicitHeight: size

    StewardMarkCanvas {
        id: canvas
        anchors.centerIn: parent
        width: root.size
        height: root.size
        markSize: root.size
    }

    StewardMarkBadge {
        id: badge
        protectionState: canvas.protectionState
        markSize: root.size
        visible: shown
        width: implicitWidth
        height: implicitHeight
        x: canvas.x + canvas.width - width + overhang
        y: canvas.y + canvas.height - height + overhang
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: canvas.accessibleLabel
    Accessible.ignored: false
}
