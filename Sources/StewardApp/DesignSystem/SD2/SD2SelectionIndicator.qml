import QtQuick
import Steward

// The highlight under a chosen segment: a rounded rectangle with an optional 1.5 border
// inside its edge (transparent when `border` is not given).
Rectangle {
    property real cornerRadius: 9
    property color fill: SD2.card
    property color borderColor: "transparent"
    radius: cornerRadius
    color: fill
    border.width: 1.5
    border.color: borderColor
}
