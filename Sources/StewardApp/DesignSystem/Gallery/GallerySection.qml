import QtQuick
import QtQuick.Layouts
import Steward

// A titled group of samples on a gallery page.
ColumnLayout {
    id: root
    property string title
    default property alias samples: flow.data
    spacing: 12
    Layout.fillWidth: true

    Text {
        text: root.title
        textFormat: Text.PlainText
        color: SD3.text2
        font.pixelSize: 13
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 1
    }
    Flow {
        id: flow
        Layout.fillWidth: true
        spacing: 20
    }
}
