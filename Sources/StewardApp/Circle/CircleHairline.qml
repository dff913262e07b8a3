import QtQuick

// The 1-point line between two rows of a card, from where the rows' text begins.
Rectangle {
    x: 76
    height: 1
    width: parent ? parent.width - 76 : 0
    color: Qt.rgba(1, 1, 1, 0.08)
}
