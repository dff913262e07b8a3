import QtQuick
import Steward

// A colour token shown on the dark background with its name.
Column {
    id: root
    property string name
    property color value
    spacing: 4
    Rectangle {
        width: 84
        height: 44
        radius: 10
        color: root.value
        border.width: 1
        border.color: SD3.hairline
    }
    Text {
        text: root.name
        textFormat: Text.PlainText
        color: SD3.text2
        font.pixelSize: 11
    }
}
