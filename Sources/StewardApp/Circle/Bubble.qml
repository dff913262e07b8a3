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
    // No bubble comes closer than this to the opposite edge.
    readonly property real oppositeRoom: 80
    readonly property real bubbleRadius: 20
    readonly property real bodySidePadding: 16
    readonly property real bodyVerticalPadding: 11
    readonly property real badgeSidePadding: 7
    readonly property real badgeVerticalPadding: 1
    // Room beyond the measured line, so a one-line message never wraps on rounding.
    readonly property real wrapSlack: 2

    spacing: Space.gap
    Accessible.role: Accessible.StaticText
    Accessible.name: (isMine ? "" : author + (badge ? ", " + badgeText : "") + ", ") + body + ", " + time

    Item {
        visible: root.isMine
        Layout.fillWidth: true
        Layout.minimumWidth: root.oppositeRoom
    }

    ColumnLayout {
        spacing: Space.xxs
        Layout.maximumWidth: root.width - root.oppositeRoom - root.spacing
        Layout.alignment: root.isMine ? Qt.AlignRight : Qt.AlignLeft

        Row {
            visible: !root.isMine
            spacing: Space.xs
            leftPadding: Space.xs
            Layout.alignment: Qt.AlignLeft
            Text {
                objectName: "author"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: root.author
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.CaptionStrong)
                color: SD3.text2
            }
            Item {
                objectName: "badge"
                visible: root.badge
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: badgeLabel.implicitWidth + 2 * root.badgeSidePadding
                implicitHeight: badgeLabel.implicitHeight + 2 * root.badgeVerticalPadding
                width: implicitWidth
                height: implicitHeight
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: SD3.clear
                    border.width: Size.line
                    border.color: SD3.buttonBorder
                }
                Text {
                    id: badgeLabel
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    text: root.badgeText
                    textFormat: Text.PlainText
                    font: SD3Type.face(SD3Type.Badge)
                    color: SD3.text2
                }
            }
        }

        Item {
            objectName: "bubble"
            Layout.alignment: root.isMine ? Qt.AlignRight : Qt.AlignLeft
            Layout.preferredWidth: Math.ceil(measure.advanceWidth) + 2 * root.bodySidePadding + root.wrapSlack
            Layout.maximumWidth: parent.Layout.maximumWidth
            implicitHeight: bodyText.implicitHeight + 2 * root.bodyVerticalPadding

            Rectangle {
                visible: root.isMine
                anchors.fill: parent
                radius: root.bubbleRadius
                color: SD3.primary
            }
            SD3GlassBackground {
                visible: !root.isMine
                anchors.fill: parent
                radius: root.bubbleRadius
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
                x: root.bodySidePadding
                y: root.bodyVerticalPadding
                width: parent.width - 2 * root.bodySidePadding
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: root.body
                font: SD3Type.face(SD3Type.Body)
                color: root.isMine ? SD3.primaryText : SD3.text
                selectionColor: SD3.textSelection
                Accessible.ignored: true
            }
        }

        Text {
            objectName: "time"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.alignment: root.isMine ? Qt.AlignRight : Qt.AlignLeft
            leftPadding: Space.xs
            rightPadding: Space.xs
            text: root.time
            textFormat: Text.PlainText
            font: SD3Type.face(SD3Type.Fineprint)
            color: SD3.text2
        }
    }

    Item {
        visible: !root.isMine
        Layout.fillWidth: true
        Layout.minimumWidth: root.oppositeRoom
    }
}
