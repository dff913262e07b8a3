import QtQuick
import QtQuick.Layouts
import Steward

// One item of the activity feed: the symbol disc (a warning triangle on the attention
// colours for anything that needs attention), the sentence, whose device it was, the
// detail, and the time with "Queued" while this computer's service has not passed it on.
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
    property string queuedText: "Queued"
    readonly property real discSize: 42

    implicitHeight: row.implicitHeight + 2 * Space.l
    Accessible.role: Accessible.ListItem
    Accessible.name: headline + (hasPerson ? ", " + personLine : "") + (detail.length > 0 ? ", " + detail : "")
                     + (time.length > 0 ? ", " + time : "") + (pending ? ", " + queuedText : "")

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Space.xxl
        anchors.rightMargin: Space.xxl
        anchors.topMargin: Space.l
        anchors.bottomMargin: Space.l
        spacing: Space.xl

        Rectangle {
            objectName: "disc"
            Layout.alignment: Qt.AlignTop
            implicitWidth: root.discSize
            implicitHeight: root.discSize
            radius: root.discSize / 2
            color: root.tone === ActivityTone.Attention ? SD3.attention : SD3.inset
            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                size: Size.discSymbol
                weight: Font.Light
                color: root.tone === ActivityTone.Attention ? SD3.attentionText : SD3.text
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: Space.textGap
            SD3Text {
                objectName: "headline"
                Layout.fillWidth: true
                text: root.headline
                style: SD3Type.BodyStrong
                wrapMode: Text.Wrap
            }
            SD3Text {
                objectName: "person"
                visible: root.hasPerson
                Layout.fillWidth: true
                text: root.personLine
                style: SD3Type.CaptionStrong
                color: SD3.text2
                wrapMode: Text.Wrap
            }
            SD3Text {
                objectName: "detail"
                visible: root.detail.length > 0
                Layout.fillWidth: true
                text: root.detail
                style: SD3Type.Caption
                color: SD3.text2
                wrapMode: Text.Wrap
            }
        }

        Item {
            Layout.minimumWidth: Space.gap
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: Space.xs
            SD3Text {
                objectName: "time"
                Layout.alignment: Qt.AlignRight
                text: root.time
                style: SD3Type.Caption
                color: SD3.text2
            }
            SD3State {
                visible: root.pending
                Layout.alignment: Qt.AlignRight
                label: root.queuedText
                systemImage: "clock"
            }
        }
    }
}
