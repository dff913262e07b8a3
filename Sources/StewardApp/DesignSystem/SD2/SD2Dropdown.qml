import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// A field showing the chosen option that opens a list below it. Choosing a row writes its
// option (also when already chosen) and closes the list; clicking the field again or
// anywhere outside closes it too.
Item {
    id: root
    property var options: []
    property var selection
    property var title: option => String(option)
    property real maxWidth: 320
    property bool open: false
    signal activated(var option)

    readonly property int selectedIndex: options.indexOf(selection)
    readonly property Item list: popup.contentItem

    onOpenChanged: open ? popup.open() : popup.close()

    implicitWidth: Math.min(maxWidth, fieldRow.implicitWidth + 24)
    implicitHeight: 34
    height: 34
    Layout.fillWidth: true
    Layout.maximumWidth: maxWidth

    Accessible.role: Accessible.ComboBox
    Accessible.name: title(selection)
    Accessible.description: "Choose another"
    Accessible.onPressAction: root.open = !root.open

    Rectangle {
        objectName: "field"
        anchors.fill: parent
        radius: 16
        color: SD2.inset
        border.width: 1.5
        border.color: root.open ? SD2.primary : SD2.outline
    }

    RowLayout {
        id: fieldRow
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        Text {
            objectName: "fieldTitle"
            text: root.title(root.selection)
            textFormat: Text.PlainText
            font: SD2Font.body(14, SD2Font.Semibold)
            color: SD2.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        SymbolIcon {
            objectName: "chevron"
            name: "chevron.down"
            size: 11
            weight: Font.DemiBold
            color: SD2.text2
            rotation: root.open ? 180 : 0
        }
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.open = !root.open
    }

    Popup {
        id: popup
        objectName: "popup"
        y: root.height + 6
        padding: 6
        // Clicking outside (the field included) dismisses it.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: root.open = false
        width: Math.max(200, Math.min(320, list.implicitWidth + 12))

        background: Rectangle {
            radius: 12
            // The list's own fill is faint white; an opaque base keeps what lies under
            // the popup from showing through it.
            color: SD2.bg
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: SD2.card
            }
        }

        contentItem: ColumnLayout {
            id: list
            spacing: 2
            Repeater {
                model: root.options
                delegate: Item {
                    id: row
                    objectName: "dropdownRow"
                    required property var modelData
                    required property int index
                    readonly property bool selected: row.index === root.selectedIndex
                    property bool hover: hoverHandler.hovered

                    implicitWidth: rowContent.implicitWidth + 20
                    implicitHeight: 32
                    Layout.fillWidth: true

                    Accessible.role: Accessible.ListItem
                    Accessible.name: rowTitle.text
                    Accessible.selected: selected
                    Accessible.onPressAction: root.choose(row.modelData)

                    Rectangle {
                        objectName: "rowHighlight"
                        anchors.fill: parent
                        radius: 8
                        color: SD2.inset
                        opacity: rowTap.pressed ? 1 : row.hover ? 0.8 : 0
                    }
                    RowLayout {
                        id: rowContent
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 10
                        SymbolIcon {
                            objectName: "checkmark"
                            name: "checkmark"
                            size: 11
                            weight: Font.Bold
                            color: SD2.primary
                            opacity: row.selected ? 1 : 0
                        }
                        Text {
                            id: rowTitle
                            text: root.title(row.modelData)
                            textFormat: Text.PlainText
                            font: SD2Font.body(14, row.selected ? SD2Font.Bold : SD2Font.Semibold)
                            color: SD2.text
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                    }
                    HoverHandler { id: hoverHandler }
                    TapHandler {
                        id: rowTap
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: root.choose(row.modelData)
                    }
                }
            }
        }
    }

    function choose(option) {
        selection = option
        activated(option)
        open = false
    }
}
