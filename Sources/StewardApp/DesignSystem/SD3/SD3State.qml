import QtQuick
import Steward

// A small status chip: an optional glyph and a word in the secondary colour on an inset
// capsule, 30 tall.
Item {
    id: root
    property string label
    property string systemImage

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    height: 30

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: SD3.inset
        border.width: 1
        border.color: SD3.hairline
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            visible: root.systemImage.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.systemImage
            size: 11
            color: SD3.text2
        }
        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font: SD3Type.face(SD3Type.CaptionStrong)
            color: SD3.text2
        }
    }
}
