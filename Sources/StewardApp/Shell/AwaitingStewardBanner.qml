import QtQuick
import QtQuick.Layouts
import Steward

// Shown while protection waits for the steward to set the password: who was
// invited, or a field to send the first invitation.
Rectangle {
    id: root
    required property Notices notices
    required property ManagementFrame frame

    implicitHeight: row.implicitHeight + 28
    radius: 26
    color: SD2.card
    border.width: 1.5
    border.color: SD2.attention

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 34
            implicitHeight: 34
            radius: 17
            color: SD2.attention
            SymbolIcon {
                anchors.centerIn: parent
                name: "hourglass"
                size: 15
                weight: Font.DemiBold
                color: SD2.attentionText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6
            Text {
                objectName: "awaitingTitle"
                Layout.fillWidth: true
                text: root.notices.awaitingTitle
                textFormat: Text.PlainText
                font: SD2Font.body(16, SD2Font.Semibold)
                color: SD2.text
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "awaitingDetail"
                Layout.fillWidth: true
                text: root.notices.awaitingDetail
                textFormat: Text.PlainText
                font: SD2Font.body(14, SD2Font.Regular)
                color: SD2.text2
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.topMargin: 2
                spacing: 10
                Rectangle {
                    visible: !root.notices.hasInvitee
                    implicitWidth: 260
                    implicitHeight: email.implicitHeight + 14
                    radius: 16
                    color: SD2.inset
                    border.width: 1
                    border.color: Qt.rgba(SD2.outline.r, SD2.outline.g, SD2.outline.b, 0.55)
                    TextInput {
                        id: email
                        objectName: "inviteEmail"
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        text: root.frame.newPartnerEmail
                        onTextEdited: root.frame.newPartnerEmail = text
                        font: SD2Font.body(14, SD2Font.Regular)
                        color: SD2.text
                        selectionColor: SD2.primary
                        activeFocusOnTab: true
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Steward’s email"
                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: email.text.length === 0
                            text: root.notices.texts.emailPlaceholder
                            textFormat: Text.PlainText
                            font: email.font
                            color: SD2.text2
                        }
                    }
                }
                SD2Button {
                    objectName: "inviteButton"
                    text: root.notices.inviteTitle
                    kind: SD2ButtonKind.Primary
                    small: true
                    enabled: root.notices.inviteEnabled
                    opacity: enabled ? (down ? SD2.pressedOpacity : 1) : 0.55
                    onClicked: root.notices.sendInvitation()
                }
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.fillWidth: false
        }
    }
}
