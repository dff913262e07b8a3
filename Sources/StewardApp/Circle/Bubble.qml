import QtQuick
import QtQuick.Layouts
import Steward

// One message of the conversation. The user's own sit on the trailing side in the
// primary colour without an author line; everyone else's on the leading side under
// their name, with the "steward" badge when a supporter wrote it. The body is the
// sender's text exactly as written: plain, selectable, never markup or a link.
RowLayout {
    id: root
    property string body
    property string author
    property bool isMine: false
    property bool badge: false
    property string time
    property string badgeText: "steward"

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: (isMine ? "" : author + (badge ? ", " + badgeText : "") + ", ") + body + ", " + time

    Item {
        visible: root.isMine
        Layout.fillWidth: true
        Layout.minimumWidth: 80
    }

    ColumnLayout {
        spacing: 4
        Layout.maximumWidth: root.width - 80 - root.spacing
        Layout.alignment: root.isMine ? Qt.AlignRight : Qt.AlignLeft

        Row {
            visible: !root.isMine
            spacing: 6
            leftPadding: 6
            Layout.alignment: Qt.AlignLeft
            Text {
                objectName: "author"
                anchors.verticalCenter: parent.verticalCenter
                text: root.author
                textFormat: Text.PlainText
                font: SD3Type.named("Urbanist-Medium", 14, SD3Type.Medium)
                color: SD3.text2
            }
            Item {
                objectName: "badge"
                visible: root.badge
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: badgeLabel.implicitWidth + 14
                implicitHeight: badgeLabel.implicitHeight + 2
                width: implicitWidth
                height: implicitHeight
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.175)
                }
                Text {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: root.badgeText
                    textFormat: Text.PlainText
                    font: SD3Type.named("Urbanist-Medium", 11, SD3Type.Medium)
                    color: SD3.text2
                }
            }
        }

        Item {
            objectName: "bubble"
            Layout.alignment: root.isMine ? Qt.AlignRight : Qt.AlignLeft
            Layout.preferredWidth: Math.ceil(measure.advanceWidth) + 34
            Layout.maximumWidth: parent.Layout.maximumWidth
            implicitHeight: bodyText.implicitHeight + 22

            Rectangle {
                visible: root.isMine
                anchors.fill: parent
                radius: 20
                color: SD3.primary
            }
            SD3GlassBackground {
                visible: !root.isMine
                anchors.fill: parent
                radius: 20
                sheen: SD3Sheen.NoSheen
            }
            // The width the text takes on one line, so a short message gets a small bubble.
            TextMetrics {
                id: measure
                font: bodyText.font
                text: root.body
            }
            TextEdit {
                id: bodyText
                objectName: "body"
                x: 16
                y: 11
                width: parent.width - 32
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: root.body
                font: SD3Type.named("Urbanist-Regular", 17, SD3Type.Regular)
                color: root.isMine ? SD3.primaryText : SD3.text
                selectionColor: Qt.rgba(1, 1, 1, 0.25)
                Accessible.ignored: true
            }
        }

        Text {
            objectName: "time"
            Layout.alignment: root.isMine ? Qt.AlignRight : Qt.AlignLeft
            leftPadding: 6
            rightPadding: 6
            text: root.time
            textFormat: Text.PlainText
            font: SD3Type.named("Urbanist-Regular", 12, SD3Type.Regular)
            color: SD3.text2
        }
    }

    Item {
        visible: !root.isMine
        Layout.fillWidth: true
        Layout.minimumWidth: 80
    }
}
