import QtQuick
import QtQuick.Controls.Basic
import Steward

// A lazily built list of rows on one glass card that grows with its rows and scrolls
// when they are taller than the pane. Each row draws its own hairline (CircleHairline).
ListView {
    id: list
    clip: true
    bottomMargin: Space.gap
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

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
