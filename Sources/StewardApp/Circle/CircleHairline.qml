import QtQuick
import Steward

// The 1-point line between two rows of a card, from where the rows' text begins.
Rectangle {
    // Where the rows' text begins: past the row's padding, its symbol disc and the gap after it.
    readonly property real indent: 76
    x: indent
    height: Size.line
    width: parent ? parent.width - indent : 0
    color: SD3.divider
}
