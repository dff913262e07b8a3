import QtQuick
import QtQuick.Layouts
import Steward

// Shown while protection waits for the steward to set the password: who was
// invited, or a field to send the first invitation.
Rectangle {
    id: root
    required property Notices notices
    required property ManagementFrame frame
    readonly property real discSize: 34
    readonly property real fieldWidth: 260
    readonly property real fieldVerticalPadding: 7

    implicitHeight: row.implicitHeight + 2 * Space.l
    radius: Radius.l
    color: SD2.card
    border.width: Size.strongLine
    border.color: SD2.attention

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Space.l
        spacing: Space.m

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: root.discSize
            implicitHeight: root.discSize
            radius: root.discSize / 2
            color: SD2.attention
            SymbolIcon {
                anchors.centerIn: parent
                name: "hourglass"
                size: Size.discSymbol
                weight: Font.DemiBold
                color: SD2.attentionText
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: Space.xs
            Text {
                objectName: "awaitingTitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: root.notices.awaitingTitle
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.LabelEmphasis)
                color: SD2.text
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "awaitingDetail"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: root.notices.awaitingDetail
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Caption)
                color: SD2.text2
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.topMargin: Space.hair
                spacing: Space.s
                Rectangle {
                    visible: !root.notices.hasInvitee
                    implicitWidth: root.fieldWidth
                    implicitHeight: email.implicitHeight + 2 * root.fieldVerticalPadding
                    radius: Radius.m
                    color: SD2.inset
                    border.width: Size.line
                    border.color: SD2.fieldBorder
                    TextInput {
                        id: email
                        objectName: "inviteEmail"
                        anchors.fill: parent
                        anchors.leftMargin: Space.s
                        anchors.rightMargin: Space.s
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        text: root.frame.newPartnerEmail
                        onTextEdited: root.frame.newPartnerEmail = text
                        font: SD3Type.face(SD3Type.Caption)
                        color: SD2.text
                        selectionColor: SD2.primary
                        activeFocusOnTab: true
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Steward’s email"
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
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
                    opacity: enabled ? (down ? SD2.pressedOpacity : 1) : SD2.disabledOpacity
                    onClicked: root.notices.sendInvitation()
                }
            }
        }
        Item {
            Layout.minimumWidth: Space.gap
            Layout.fillWidth: false
        }
    }
}
