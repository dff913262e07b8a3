import QtQuick
import Steward

// A round avatar: initials on the inset disc, the photo over them once loaded, and an
// outline ring. Only https photo addresses are loaded.
Item {
    id: root
    property string initials
    property real size: 40
    property string photo

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Accessible.role: Accessible.Graphic
    Accessible.name: initials

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: SD2.inset
    }
    Text {
        objectName: "initials"
        anchors.centerIn: parent
        text: root.initials
        textFormat: Text.PlainText
        font: SD2Font.body(root.size * 0.4, SD2Font.Semibold)
        color: SD2.text
        Accessible.ignored: true
    }
    CircleImage {
        objectName: "photo"
        anchors.fill: parent
        source: root.photo
        Accessible.ignored: true
    }
    InsideStroke {
        objectName: "ring"
        anchors.fill: parent
        lineWidth: 1.5
        color: SD2.outline
    }
}
