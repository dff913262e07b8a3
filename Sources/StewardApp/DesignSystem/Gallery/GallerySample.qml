import QtQuick
import Steward

// One sample with a caption under it.
Column {
    id: root
    property string caption
    default property alias content: holder.data
    spacing: 6

    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
    }
    Text {
        text: root.caption
        textFormat: Text.PlainText
        color: SD3.outline
        font.pixelSize: 11
    }
}
