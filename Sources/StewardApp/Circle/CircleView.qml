pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// The earlier single-pane layout of the circle conversation, in the earlier design.
// It shares the support-circle screen's presenter: the link offer, the composer and who
// wrote what behave the same; own messages stay on the leading side under "You".
Rectangle {
    id: root
    property AccountStore accounts
    property CircleStore circle
    property Engine engine

    readonly property alias presenter: presenter
    // The sign-in form this screen owns for its whole life; the view showing it
    // comes and goes with the sign-in.
    SignInForm { id: signInForm }
    readonly property var texts: presenter.texts

    color: SD2.bg

    CirclePresenter {
        id: presenter
        engine: root.engine
        accounts: root.accounts
        circle: root.circle
    }

    // The sign-in view, made afresh each time nobody is signed in.
    Repeater {
        model: presenter.signedIn ? 0 : 1
        SignInView {
            anchors.fill: parent
            showsSubmitButton: true
            accounts: root.accounts
            form: signInForm
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: presenter.signedIn
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 12
            StewardMarkIntro {
                progress: 1
                size: 30
                travel: 170
                spread: 2
                reservesTravelRoom: false
            }
            ColumnLayout {
                spacing: 1
                Text {
                    text: root.texts.title
                    textFormat: Text.PlainText
                    font: SD2Font.head(19)
                    color: SD2.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    visible: presenter.selectedOwner.length > 0
                    text: presenter.selectedTitle
                    textFormat: Text.PlainText
                    font: SD2Font.body(13, SD2Font.Regular)
                    color: SD2.text2
                }
            }
            Item { Layout.fillWidth: true }
            SD2Dropdown {
                visible: presenter.ownerIDs.length >= 2
                maxWidth: 220
                options: presenter.ownerIDs
                selection: presenter.selectedOwner
                titles: presenter.ownerTitles
                placeholder: root.texts.choosePerson
                onActivated: option => presenter.selectConversation(option)
            }
            SD2Button {
                objectName: "signOut"
                text: root.texts.signOut
                kind: SD2ButtonKind.Plain
                small: true
                Accessible.name: root.texts.signOut
                onClicked: presenter.signOut()
            }
        }

        SD2Divider { Layout.fillWidth: true }

        Rectangle {
            visible: presenter.showLinkOffer
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            implicitHeight: offer.implicitHeight + 24
            radius: 26
            color: SD2.card
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1125)
            ColumnLayout {
                id: offer
                anchors.fill: parent
                anchors.margins: 12
                spacing: 0
                RowLayout {
                    spacing: 12
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 28
                        implicitHeight: 28
                        radius: 14
                        color: SD2.primary
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "link"
                            size: 13
                            color: SD2.primaryText
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            Layout.fillWidth: true
                            text: root.texts.linkTitle
                            textFormat: Text.PlainText
                            font: SD2Font.body(14, SD2Font.Semibold)
                            color: SD2.text
                        }
                        Text {
                            Layout.fillWidth: true
                            text: root.texts.linkBodyEarlier
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SD2Font.body(13, SD2Font.Regular)
                            color: SD2.text2
                        }
                    }
                    Item { Layout.minimumWidth: 8 }
                    SD2Button {
                        text: presenter.linkButton
                        kind: SD2ButtonKind.Primary
                        small: true
                        enabled: !presenter.linking
                        onClicked: presenter.link()
                    }
                    SD2Button {
                        text: root.texts.notNow
                        kind: SD2ButtonKind.Plain
                        small: true
                        onClicked: presenter.dismissLink()
                    }
                }
                RowLayout {
                    visible: presenter.linkFailed
                    Layout.topMargin: 8
                    spacing: 7
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "exclamationmark.circle.fill"
                        size: 12
                        color: SD2.danger
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.texts.linkFailure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SD2Font.body(13, SD2Font.Regular)
                        color: SD2.danger
                    }
                }
            }
        }

        Rectangle {
            visible: presenter.offlineNote.length > 0
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight + 18
            color: SD2.attention
            RowLayout {
                id: banner
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                SymbolIcon {
                    name: "wifi.slash"
                    size: 12
                    color: SD2.attentionText
                }
                Text {
                    Layout.fillWidth: true
                    text: presenter.offlineNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SD2Font.body(13, SD2Font.Regular)
                    color: SD2.attentionText
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                visible: presenter.messages.count === 0
                anchors.centerIn: parent
                width: Math.min(380, parent.width)
                spacing: 10
                StewardMarkIntro {
                    Layout.alignment: Qt.AlignHCenter
                    progress: 1
                    size: 76
                    travel: 170
                    spread: 2
                    reservesTravelRoom: false
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.texts.chatEmptyTitle
                    textFormat: Text.PlainText
                    font: SD2Font.head(20)
                    color: SD2.text
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.texts.chatEmptyBodyEarlier
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SD2Font.body(14, SD2Font.Regular)
                    color: SD2.text2
                }
            }

            ListView {
                id: list
                anchors.fill: parent
                visible: presenter.messages.count > 0
                clip: true
                spacing: 14
                topMargin: 20
                bottomMargin: 20
                leftMargin: 20
                rightMargin: 20
                model: presenter.messages
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                // Only a change in the number of messages scrolls; a list that comes on
                // screen starts at its top.
                onCountChanged: if (visible) toEnd.restart()
                // Once the new rows are laid out.
                Timer {
                    id: toEnd
                    interval: 0
                    onTriggered: list.positionViewAtEnd()
                }
                delegate: ColumnLayout {
                    id: message
                    required property string body
                    required property string author
                    required property bool isMine
                    required property bool partnerRole
                    required property string time
                    width: ListView.view.width - 40
                    spacing: 4
                    Accessible.role: Accessible.StaticText
                    Accessible.name: message.author + ", " + message.body + ", " + message.time
                    RowLayout {
                        spacing: 8
                        Text {
                            text: message.author
                            textFormat: Text.PlainText
                            font: SD2Font.body(13, SD2Font.Semibold)
                            color: message.isMine ? SD2.primary : SD2.text
                        }
                        Rectangle {
                            visible: message.partnerRole
                            implicitWidth: badge.implicitWidth + 12
                            implicitHeight: badge.implicitHeight + 2
                            radius: height / 2
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.rgba(SD2.outline.r, SD2.outline.g, SD2.outline.b, 0.6)
                            Text {
                                id: badge
                                anchors.centerIn: parent
                                text: root.texts.badge
                                textFormat: Text.PlainText
                                font: SD2Font.body(11, SD2Font.Semibold)
                                color: SD2.text2
                            }
                        }
                        Text {
                            text: message.time
                            textFormat: Text.PlainText
                            font: SD2Font.body(12, SD2Font.Regular)
                            color: SD2.text2
                        }
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: message.body
                        font: SD2Font.body(15, SD2Font.Regular)
                        color: SD2.text
                    }
                }
            }
        }

        SD2Divider { Layout.fillWidth: true }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.min(field.implicitHeight, field.font.pixelSize * 1.3 * 5 + 18)
                radius: 16
                color: SD2.inset
                border.width: 1
                border.color: Qt.rgba(SD2.outline.r, SD2.outline.g, SD2.outline.b, 0.5)
                TextArea {
                    id: field
                    anchors.fill: parent
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 9
                    bottomPadding: 9
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    placeholderText: root.texts.prompt
                    placeholderTextColor: SD2.text2
                    font: SD2Font.body(15, SD2Font.Regular)
                    color: SD2.text
                    background: null
                    Accessible.name: root.texts.prompt
                    text: presenter.draft
                    onTextChanged: if (text !== presenter.draft) presenter.draft = text
                    Keys.onPressed: event => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && !(event.modifiers & Qt.ShiftModifier)) {
                            event.accepted = true
                            presenter.sendDraft()
                        }
                    }
                }
            }
            SD2Button {
                text: root.texts.send
                kind: SD2ButtonKind.Primary
                small: true
                enabled: presenter.canSend
                opacity: presenter.canSend ? 1 : 0.55
                Accessible.name: root.texts.send
                onClicked: presenter.sendDraft()
            }
        }
    }
}
