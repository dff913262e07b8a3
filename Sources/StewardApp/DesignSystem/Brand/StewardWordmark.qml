import QtQuick
import Steward

// The product's name drawn as an outline at the item's height; its width
// follows from the outline's proportions.
Item {
    id: root

    property color color: "white"

    implicitHeight: 30
    implicitWidth: height * canvas.aspectRatio

    StewardWordmarkCanvas {
        id: canvas
        anchors.centerIn: parent
        height: root.height
        width: root.height * aspectRatio
        color: root.color
    }

    Accessible.role: Accessible.Heading
    Accessible.name: qsTr("Steward")
}
