import QtQuick
import Steward

// The staggered entrance: the one child fades in while rising 26 points into its place,
// after index × 0.07 s. With reduce motion, or inside a subtree where an ancestor sets
// `sd3StillFrame: true`, the child is simply there. Plays once per instance.
Item {
    id: root
    property int index: 0
    default property alias content: holder.data
    readonly property Item item: holder.children.length > 0 ? holder.children[0] : null
    // 0 before the entrance, 1 once it is done.
    property real progress: 0
    readonly property bool still: _stillAbove

    property bool _stillAbove: false

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0

    function stillFrameAbove() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.sd3StillFrame === true)
                return true
        }
        return false
    }

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: root.progress
        transform: Translate { y: SD3Motion.appearRise * (1 - root.progress) }
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                children[i].width = Qt.binding(() => holder.width)
            }
        }
    }

    SequentialAnimation {
        id: entrance
        PauseAnimation { duration: Math.max(0, root.index) * SD3Motion.appearStagger }
        NumberAnimation {
            target: root
            property: "progress"
            to: 1
            duration: SD3Motion.appear
            easing: SD3Motion.easeOut
        }
    }

    Component.onCompleted: {
        _stillAbove = stillFrameAbove()
        if (SD3Motion.reduceMotion || _stillAbove)
            progress = 1
        else
            entrance.start()
    }
}
