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

    implicitHeight: row.implicitHeight + 28
    Accessible.role: Accessible.ListItem
    Accessible.name: headline + (hasPerson ? ", " + personLine : "") + (detail.length > 0 ? ", " + detail : "")
                     + (time.length > 0 ? ", " + time : "") + (pending ? ", " + queuedText : "")

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 16

        Rectangle {
            objectName: "disc"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 42
            implicitHeight: 42
            radius: 21
            color: root.tone === ActivityTone.Attention ? SD3.attention : SD3.inset
            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                size: 15
                weight: Font.Light
                color: root.tone === ActivityTone.Attention ? SD3.attentionText : SD3.text
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 3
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
            Layout.minimumWidth: 8
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 6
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
