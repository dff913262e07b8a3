import QtQuick
import QtQuick.Layouts
import Steward

// What a pane shows while it has nothing: a title and a sentence, centred, at most
// 420 wide.
Item {
    id: root
    property string title
    property string body
    // Between the title and the sentence.
    property alias spacing: column.spacing
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(Size.paragraphWidth, root.width)
        spacing: Space.gap
        SD3Text {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            text: root.title
            style: SD3Type.Heading
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        SD3Text {
            objectName: "emptyBody"
            Layout.fillWidth: true
            text: root.body
            style: SD3Type.Callout
            color: SD3.text2
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
