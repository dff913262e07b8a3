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

    // The row's own measures.
    readonly property real rowVerticalPadding: 11
    readonly property real boxSize: 20
    readonly property real boxRadius: 5
    readonly property real titleGap: 1
    readonly property real focusRadius: 10
    readonly property real alwaysOnOpacity: 0.75

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 2 * root.rowVerticalPadding
    focusPolicy: Qt.StrongFocus
    checked: on
    nextCheckState: () => checkState
    Accessible.name: note.length > 0 ? title + ", " + note : title
    // Qt Quick's own actions do not click a templated box.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Accessible.onToggleAction: if (root.enabled) root.clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    SD3FocusRing {
        anchors.margins: 0
        shown: root.visualFocus
        controlRadius: root.focusRadius
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Space.l
        anchors.rightMargin: Space.l
        anchors.topMargin: root.rowVerticalPadding
        anchors.bottomMargin: root.rowVerticalPadding
        spacing: Space.m

        Item {
            implicitWidth: root.boxSize
            implicitHeight: root.boxSize
            opacity: root.alwaysOn ? root.alwaysOnOpacity : 1
            Rectangle {
                anchors.fill: parent
                radius: root.boxRadius
                color: root.on ? SD2.primary : SD3.clear
                border.width: Size.strongLine
                border.color: root.on ? SD2.primary : SD2.outline
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: root.on
                name: "checkmark"
                size: Size.tinySymbol
                weight: Font.Bold
                color: SD2.primaryText
            }
        }

        ColumnLayout {
            spacing: root.titleGap
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.title
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.CalloutEmphasis)
                color: SD2.text
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.note.length > 0
                text: root.note
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Fineprint)
                color: SD2.text2
            }
        }

        Item { Layout.fillWidth: true }
    }
}
