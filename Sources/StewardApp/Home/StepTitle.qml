import QtQuick
import QtQuick.Layouts
import Steward

// The heading of every step of the exercise.
ColumnLayout {
    property string title
    property string sub
    spacing: Space.xs
    Layout.fillWidth: true

    SD3Text {
        Layout.fillWidth: true
        text: parent.title
        style: SD3Type.Heading
        color: SD3.text
        wrapMode: Text.Wrap
    }
    SD3Text {
        Layout.fillWidth: true
        text: parent.sub
        style: SD3Type.Callout
        color: SD3.text2
        wrapMode: Text.Wrap
    }
}
