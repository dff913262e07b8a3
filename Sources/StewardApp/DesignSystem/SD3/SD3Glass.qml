import QtQuick
import Qt5Compat.GraphicalEffects
import Steward

// Content on the glass surface, clipped to its rounded rectangle. Sized by its content
// unless given a size; the content fills it.
Item {
    id: root
    property real radius: 26
    property int sheen: SD3Sheen.TopLeft
    default property alias content: holder.data
    readonly property Item item: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0

    SD3GlassBackground {
        anchors.fill: parent
        radius: root.radius
        sheen: root.sheen
    }

    Item {
        id: holder
        anchors.fill: parent
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                children[i].width = Qt.binding(() => holder.width)
                children[i].height = Qt.binding(() => holder.height)
            }
        }
        // Overflowing content is cut at the rounded edge. The software renderer (offscreen
        // runs) has no shader effects; there it is cut at the rectangular bounds instead.
        layer.enabled: root.GraphicsInfo.api !== GraphicsInfo.Software && width > 0 && height > 0
        layer.effect: OpacityMask {
            maskSource: mask
        }
        clip: !layer.enabled
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: Math.min(root.radius, Math.min(width, height) / 2)
        antialiasing: true
        visible: false
    }
}
