import QtQuick
import Steward

// Content on the glass surface, clipped to its bounds. Sized by its content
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
        // Overflowing content is cut at the surface's bounds.
        clip: true
    }
}
