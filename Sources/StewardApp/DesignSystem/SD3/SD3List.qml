pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// Rows on one glass surface with hairlines between them, under an optional small title.
// Every visible child is a row (a Repeater's rows included, hidden ones not); a hairline
// follows each row but the last, starting 76 from the leading edge where a row's text
// column begins.
ColumnLayout {
    id: root
    property string title
    default property alias content: rows.data
    readonly property var visibleRows: _rows
    property var _rows: []
    spacing: 10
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

    SD3Text {
        objectName: "title"
        visible: root.title.length > 0
        text: root.title
        style: SD3Type.CalloutStrong
        color: SD3.text2
        Layout.leftMargin: 6
        Layout.fillWidth: true
    }

    SD3Glass {
        radius: 26
        sheen: SD3Sheen.TopLeft
        Layout.fillWidth: true
        // Rows reach the rounded corners.
        clipsToShape: true
        // Never quite empty: a list without title that gets its width from a binding is
        // laid out only once it has some height, and its rows get their width (and so their
        // height) only from that layout.
        Layout.preferredHeight: Math.max(1, rows.implicitHeight)
        visible: true

        Item {
            Column {
                id: rows
                width: parent.width
                // The hairlines sit in the 1-point gaps between rows.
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
                Rectangle {
                    id: hairline
                    objectName: "hairline"
                    required property int index
                    x: 76
                    y: root._rows[hairline.index].y + root._rows[hairline.index].height
                    width: rows.width - 76
                    height: 1
                    color: SD3.divider
                }
            }
        }
    }
}
