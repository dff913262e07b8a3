import QtQuick
import Steward

// A person's round avatar: initials on the inset disc, the photo over them once it has
// loaded, and a faint ring (dashed and brighter while an invitation is pending). Only
// https photo addresses are loaded.
Item {
    id: root
    property string initials
    property real size: 40
    property string photo
    property bool pending: false

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Accessible.role: Accessible.Graphic
    Accessible.name: pending ? initials + ", invitation sent" : initials

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: SD3.inset
    }

    Text {
        objectName: "initials"
        anchors.centerIn: parent
        text: root.initials
        textFormat: Text.PlainText
        font: SD3Type.named("Urbanist-Medium", root.size * 0.36, SD3Type.Medium)
        color: SD3.text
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
        lineWidth: 1
        color: root.pending ? SD3.ringStrong : SD3.ring
        dashOn: root.pending ? 3 : 0
        dashOff: root.pending ? 3 : 0
    }
}
