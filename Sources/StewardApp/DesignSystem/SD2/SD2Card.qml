import QtQuick
import QtQuick.Layouts
import Steward

// A card on the glass surface: a header (title, subtitle and an action view; shown when
// there is a title or an action) over the caller's content. `padded` gives the content
// its margins; `fixedHeight` (when above 0) wins over `fillsHeight`.
Item {
    id: root
    property string title
    property string subtitle
    // The header's trailing view, e.g. a button.
    property Component action: null
    property bool padded: true
    property bool fillsHeight: false
    property real fixedHeight: -1
    default property alias content: body.data

    readonly property bool hasHeader: title.length > 0 || action !== null
    readonly property real contentHeight: (hasHeader ? header.implicitHeight + 20 : 0)
                                          + (padded ? 16 : 8) + body.implicitHeight + (padded ? 22 : 0)

    implicitWidth: Math.max(hasHeader ? header.implicitWidth + 44 : 0,
                            body.implicitWidth + (padded ? 44 : 0))
    implicitHeight: fixedHeight > 0 ? fixedHeight : contentHeight
    Layout.fillWidth: true
    Layout.fillHeight: fixedHeight <= 0 && fillsHeight
    Layout.minimumHeight: fixedHeight > 0 ? fixedHeight : -1
    Layout.maximumHeight: fixedHeight > 0 ? fixedHeight : Infinity

    SD3GlassBackground {
        anchors.fill: parent
        radius: 26
        sheen: SD3Sheen.TopLeft
    }

    RowLayout {
        id: header
        objectName: "header"
        visible: root.hasHeader
        x: 22
        y: 20
        width: root.width - 44
        spacing: 12
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Text {
                objectName: "title"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.title.length > 0
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.head(22)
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
        Loader {
            id: actionLoader
            active: root.action !== null
            sourceComponent: root.action
            Layout.alignment: Qt.AlignTop
        }
    }

    Item {
        id: body
        objectName: "body"
        x: root.padded ? 22 : 0
        y: (root.hasHeader ? header.y + header.implicitHeight : 0) + (root.padded ? 16 : 8)
        width: root.width - (root.padded ? 44 : 0)
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        height: implicitHeight
    }
}
