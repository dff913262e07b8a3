import QtQuick
import QtQuick.Layouts
import Steward

// One activity item as a card of the earlier design, regular or compact. Its tone comes
// from the item: attention, someone else's device, or the user's own.
Item {
    id: root
    property string headline
    property string detail
    property bool hasPerson: false
    property string personLine
    property string symbol
    property int tone: ActivityTone.Circle
    property string time
    property bool pending: false
    property bool compact: false
    property string queuedText: "Queued"

    readonly property color toneColor: tone === ActivityTone.Attention ? SD2.attention
                                       : tone === ActivityTone.Circle ? SD2.info : SD2.primary
    readonly property real pad: compact ? Space.m : Space.xl
    readonly property real tileSize: compact ? 28 : 36
    readonly property real tileRadius: compact ? 8 : 10
    readonly property real tileSymbolSize: compact ? 13 : Size.discSymbol
    readonly property real toneBorderOpacity: 0.45
    readonly property real toneTileOpacity: 0.14
    // The accent bar over the leading edge.
    readonly property real accentInset: 1
    readonly property real accentWidth: 3
    readonly property real accentRadius: 2

    implicitHeight: row.implicitHeight + 2 * pad
    Accessible.role: Accessible.ListItem
    Accessible.name: headline + (hasPerson ? ", " + personLine : "") + (detail.length > 0 ? ", " + detail : "")

    Rectangle {
        anchors.fill: parent
        radius: root.compact ? Radius.s : Radius.m
        color: root.compact ? SD3.clear : SD2.card
        border.width: root.tone === ActivityTone.Attention ? Size.strongLine : Size.line
        border.color: root.tone === ActivityTone.Attention ? SD2.attention
                      : Qt.rgba(root.toneColor.r, root.toneColor.g, root.toneColor.b, root.toneBorderOpacity)
    }
    Rectangle {
        x: root.accentInset
        y: root.compact ? Space.s : Space.l
        width: root.accentWidth
        height: root.height - 2 * y
        radius: root.accentRadius
        color: root.toneColor
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: root.pad
        spacing: root.compact ? Space.s : Space.l

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: root.tileSize
            implicitHeight: implicitWidth
            radius: root.tileRadius
            color: root.tone === ActivityTone.Attention ? SD2.attention
                   : Qt.rgba(root.toneColor.r, root.toneColor.g, root.toneColor.b, root.toneTileOpacity)
            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                size: root.tileSymbolSize
                weight: Font.DemiBold
                color: root.tone === ActivityTone.Attention ? SD2.attentionText : root.toneColor
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: Space.textGap
            Text {
                Layout.fillWidth: true
                text: root.headline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SD2Font.body(root.compact ? 14 : 16, SD2Font.Semibold)
                color: SD2.text
            }
            Text {
                visible: root.hasPerson
                Layout.fillWidth: true
                text: root.personLine
                textFormat: Text.PlainText
                font: SD2Font.body(root.compact ? 12 : 13, SD2Font.Semibold)
                color: root.toneColor
            }
            Text {
                visible: root.detail.length > 0
                Layout.fillWidth: true
                text: root.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: root.compact ? 3 : 100000
                elide: root.compact ? Text.ElideRight : Text.ElideNone
                font: SD2Font.body(root.compact ? 13 : 15, SD2Font.Regular)
                color: SD2.text2
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: Space.xs
            Text {
                Layout.alignment: Qt.AlignRight
                text: root.time
                textFormat: Text.PlainText
                font: SD2Font.body(root.compact ? 12 : 14, SD2Font.Regular)
                color: SD2.text2
            }
            SD2Pill {
                visible: root.pending
                Layout.alignment: Qt.AlignRight
                status: SD2Status.Pending
                label: root.queuedText
                small: true
            }
        }
    }
}
