import QtQuick
import QtQuick.Layouts
import Steward

// A list row: an optional icon tile, the title and an optional subtitle that wraps, and
// the caller's view at the right end. Muted rows are drawn at 70 %.
Item {
    id: root
    property string symbol
    property string title
    property string subtitle
    property bool muted: false
    // The view at the right end.
    default property alias accessory: rightHolder.data

    implicitWidth: row.implicitWidth + 44
    implicitHeight: row.implicitHeight + 32
    opacity: muted ? SD2.mutedOpacity : 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 16

        Rectangle {
            objectName: "tile"
            visible: root.symbol.length > 0
            implicitWidth: 44
            implicitHeight: 44
            radius: 14
            color: SD2.inset
            Layout.alignment: Qt.AlignVCenter
            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                size: 19
                color: SD2.text
            }
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Text {
                objectName: "title"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.body(17, SD2Font.Semibold)
                color: SD2.text
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Text {
                objectName: "subtitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                font: SD2Font.body(14, SD2Font.Regular)
                color: SD2.text2
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.minimumWidth: 12
            Layout.preferredWidth: 12
        }
        Item {
            id: rightHolder
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
