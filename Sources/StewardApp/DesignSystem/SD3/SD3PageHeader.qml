import QtQuick
import QtQuick.Layouts
import Steward

// A page's large title, announced as a heading, and an optional line under it.
ColumnLayout {
    id: root
    property string title
    property string sub
    spacing: 4

    SD3Text {
        objectName: "title"
        text: root.title
        style: SD3Type.Title
        color: SD3.text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
    }
    SD3Text {
        objectName: "sub"
        visible: root.sub.length > 0
        text: root.sub
        style: SD3Type.Callout
        color: SD3.text2
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
