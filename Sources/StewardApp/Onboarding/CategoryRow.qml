import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Steward

// One category with its tick box; the whole row toggles it. A category that
// is always on is drawn a little dimmer and ignores taps. A check box to
// assistive technology, checked as the wizard says: a click asks the wizard
// and changes nothing by itself.
T.CheckBox {
    id: root
    property string title
    property string note
    property bool on: false
    property bool alwaysOn: false

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 22
    focusPolicy: Qt.StrongFocus
    checked: on
    nextCheckState: () => checkState
    Accessible.name: note.length > 0 ? title + ", " + note : title
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    SD3FocusRing {
        anchors.margins: 0
        shown: root.visualFocus
        controlRadius: 10
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        anchors.bottomMargin: 11
        spacing: 12

        Item {
            implicitWidth: 20
            implicitHeight: 20
            opacity: root.alwaysOn ? 0.75 : 1
            Rectangle {
                anchors.fill: parent
                radius: 5
                color: root.on ? SD2.primary : "transparent"
                border.width: 1.5
                border.color: root.on ? SD2.primary : SD2.outline
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: root.on
                name: "checkmark"
                size: 11
                weight: Font.Bold
                color: SD2.primaryText
            }
        }

        ColumnLayout {
            spacing: 1
            Text {
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.body(15, SD2Font.Semibold)
                color: SD2.text
            }
            Text {
                visible: root.note.length > 0
                text: root.note
                textFormat: Text.PlainText
                font: SD2Font.body(12, SD2Font.Regular)
                color: SD2.text2
            }
        }

        Item { Layout.fillWidth: true }
    }
}
