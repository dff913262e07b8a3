pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Steward

// Content on the glass surface. Sized by its content unless given a size; the content
// fills it and is cut at the surface's bounds.
Item {
    id: root
    property real radius: 26
    property int sheen: SD3Sheen.TopLeft
    // Whether content is cut at the rounded edge too: only for content that reaches the
    // corners (rows, scrolling lists). Cutting it there draws the content into a layer of
    // its own and masks it, which costs a texture the glass's size and a pass each time
    // the content changes; padded content stays clear of the corners without it.
    property bool clipsToShape: false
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
        // The software renderer (offscreen runs) has no shader effects; there content is
        // cut at the rectangular bounds only.
        layer.enabled: root.clipsToShape && root.GraphicsInfo.api !== GraphicsInfo.Software
                       && width > 0 && height > 0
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
