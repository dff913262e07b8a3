pragma ComponentBehavior: Bound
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
    // The label of each option, in the options' order; an option without one shows as
    // text. A selection that is not among the options shows `placeholder` when there is one.
    property var titles: []
    property string placeholder
    property real maxWidth: 320
    property bool open: false
    signal activated(var option)

    readonly property int selectedIndex: options.indexOf(selection)
    readonly property Item list: popup.contentItem

    function titleOf(option) {
        const index = options.indexOf(option)
        if (index < 0 && placeholder.length > 0)
            return placeholder
        return index >= 0 && index < titles.length ? String(titles[index]) : String(option)
    }

    onOpenChanged: open ? popup.open() : popup.close()

    implicitWidth: Math.min(maxWidth, fieldRow.implicitWidth + 24)
    implicitHeight: 34
    height: 34
    Layout.fillWidth: true
    Layout.maximumWidth: maxWidth

    Accessible.role: Accessible.ComboBox
    Accessible.name: titleOf(selection)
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
            text: root.titleOf(root.selection)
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
    KeyActivation {
        control: root
        onActivated: root.open = !root.open
    }
    SD3FocusRing {
        shown: root.activeFocus
        controlRadius: 16
    }

    Popup {
        id: popup
        objectName: "popup"
        y: root.height + 6
        padding: 6
        // Clicking outside (the field included) dismisses it.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: root.open = false
        width: Math.max(200, Math.min(320, root.list.implicitWidth + 12))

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
            spacing: 2
            Repeater {
                model: root.options
                // No ids below the popup's content, which is built only when it first opens.
                delegate: DropdownRow {
                    selected: index === root.selectedIndex
                    title: root.titleOf(modelData)
                    onChosen: root.choose(modelData)
                }
            }
        }
    }

    // One option in the open list.
    component DropdownRow: Item {
        id: row
        objectName: "dropdownRow"
        required property var modelData
        required property int index
        property bool selected: false
        property string title
        signal chosen
        property bool hover: hoverHandler.hovered

        implicitWidth: rowContent.implicitWidth + 20
        implicitHeight: 32
        Layout.fillWidth: true

        Accessible.role: Accessible.ListItem
        Accessible.name: rowTitle.text
        Accessible.selected: selected
        Accessible.onPressAction: row.chosen()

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
                text: row.title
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
            onTapped: row.chosen()
        }
        KeyActivation {
            control: row
            onActivated: row.chosen()
        }
        SD3FocusRing {
            anchors.margins: 0
            shown: row.activeFocus
            controlRadius: 8
        }
    }

    function choose(option) {
        selection = option
        activated(option)
        open = false
    }
}
