pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// A titled group of rows on a card with a faint border; a divider (22 in from each side)
// stands between neighbouring rows, never after the last. Every visible child is a row
// (a Repeater's rows included, hidden ones not).
Item {
    id: root
    property string title
    default property alias content: rows.data
    readonly property var visibleRows: _rows
    property var _rows: []

    implicitWidth: Math.max(titleText.visible ? titleText.implicitWidth + 44 : 0, rows.implicitWidth)
    implicitHeight: (titleText.visible ? 20 + titleText.implicitHeight + 4 : 0) + rows.implicitHeight
    Layout.fillWidth: true

    function relayout() {
        const found = []
        for (let i = 0; i < rows.children.length; ++i) {
            const c = rows.children[i]
            if (c.visible && c.height > 0 && c.width > 0)
                found.push(c)
        }
        found.sort((a, b) => a.y - b.y)
        _rows = found
    }

    Rectangle {
        anchors.fill: parent
        radius: 26
        color: SD2.card
    }

    Text {
        id: titleText
        objectName: "title"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        visible: root.title.length > 0
        x: 22
        y: 20
        width: root.width - 44
        text: root.title
        textFormat: Text.PlainText
        font: SD2Font.head(22)
        color: SD2.text
        wrapMode: Text.Wrap
    }

    Column {
        id: rows
        y: titleText.visible ? titleText.y + titleText.implicitHeight + 4 : 0
        width: root.width
        // The separators sit in the 1-point gaps between rows.
        spacing: 1
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                const c = children[i]
                if (!(c instanceof Repeater))
                    c.width = Qt.binding(() => rows.width)
            }
            root.relayout()
        }
        onPositioningComplete: root.relayout()
    }

    Repeater {
        model: Math.max(0, root._rows.length - 1)
        SD2Divider {
            id: separator
            objectName: "separator"
            required property int index
            x: 22
            y: rows.y + root._rows[separator.index].y + root._rows[separator.index].height
            width: root.width - 44
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 26
        color: "transparent"
        border.width: 1
        border.color: SD2.groupBorder
    }
}
