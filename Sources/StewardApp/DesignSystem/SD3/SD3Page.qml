import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// A vertically scrolling page: the header (with its entrance) over the caller's content,
// in a column at most `maxWidth` wide, centred, with 36 at the sides, 34 on top and 40 at
// the bottom. A control that takes the focus below the fold scrolls into sight.
ScrollView {
    id: root
    property string title
    property string sub
    property real maxWidth: 760
    default property alias content: column.data
    readonly property real columnWidth: Math.max(0, Math.min(maxWidth, availableWidth - 72))

    contentWidth: availableWidth
    FocusInView.enabled: true
    contentHeight: column.implicitHeight + 74
    ScrollBar.vertical.policy: ScrollBar.AsNeeded
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Item {
        width: root.availableWidth
        implicitHeight: column.implicitHeight + 74

        ColumnLayout {
            id: column
            objectName: "column"
            x: (parent.width - width) / 2
            y: 34
            width: root.columnWidth
            spacing: 18

            SD3Appear {
                index: 0
                Layout.fillWidth: true
                SD3PageHeader {
                    title: root.title
                    sub: root.sub
                }
            }
        }
    }
}
