import QtQuick
import QtQuick.Controls.Basic
import Steward

// A lazily built list of rows on one glass card that grows with its rows and scrolls
// when they are taller than the pane, by the pointer or, focused, by the keyboard. Each
// row draws its own hairline (CircleHairline).
ListView {
    id: list
    clip: true
    bottomMargin: Space.gap
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    KeyScroll.enabled: true
    Accessible.role: Accessible.List
    // No row is current: the focus stays on the list, which the keys scroll.
    currentIndex: -1

    // Around the card, which is as high as its rows or the pane: drawn in the pane,
    // outside the list's clip.
    Item {
        parent: list.parent
        x: list.x
        y: list.y
        width: list.width
        height: Math.min(list.height, list.contentHeight)
        SD3FocusRing {
            shown: list.activeFocus
            controlRadius: Radius.l
        }
    }

    SD3GlassBackground {
        parent: list.contentItem
        y: list.originY
        z: -1
        width: list.width
        height: list.contentHeight
        radius: Radius.l
        sheen: SD3Sheen.TopLeft
    }
}
