pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// The circle conversation in a single pane, an earlier layout drawn only by the stills
// ("circle-earlier"); the app's section shows SupportCircleView. It shares that screen's presenter: the link
// offer, the composer and who wrote what behave the same; own messages stay on the
// leading side under "You".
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
    // Between the content and the window's edges.
    readonly property real edge: Space.xxxl
    readonly property real markSize: 30
    readonly property real emptyMarkSize: 76
    readonly property real markTravel: 170
    readonly property real markSpread: 2
    readonly property real titleGap: 1
    readonly property real ownerMenuWidth: 220
    readonly property real linkDiscSize: 28
    readonly property real linkSymbolSize: 13
    readonly property real failureGap: 7
    readonly property real bannerVerticalPadding: 9
    readonly property real emptyWidth: 380
    readonly property real badgeVerticalPadding: 1
    readonly property real fieldVerticalPadding: 9
    // A line of the composer's text as a multiple of its font's size.
    readonly property real composerLineHeight: 1.3
    readonly property int composerMaxLines: 5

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
            Layout.leftMargin: root.edge
            Layout.rightMargin: root.edge
            Layout.topMargin: Space.l
            Layout.bottomMargin: Space.l
            spacing: Space.m
            StewardMarkIntro {
                progress: 1
                size: root.markSize
                travel: root.markTravel
                spread: root.markSpread
                reservesTravelRoom: false
            }
            ColumnLayout {
                spacing: root.titleGap
                Text {
                    text: root.texts.title
                    textFormat: Text.PlainText
                    font: SD2Font.font(SD2Font.Subheading)
                    color: SD2.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: presenter.selectedOwner.length > 0
                    text: presenter.selectedTitle
                    textFormat: Text.PlainText
                    font: SD3Type.face(SD3Type.Footnote)
                    color: SD2.text2
                }
            }
            Item { Layout.fillWidth: true }
            SD2Dropdown {
                visible: presenter.ownerIDs.length >= 2
                maxWidth: root.ownerMenuWidth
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
            Layout.leftMargin: root.edge
            Layout.rightMargin: root.edge
            Layout.topMargin: Space.m
            implicitHeight: offer.implicitHeight + 2 * Space.m
            radius: Radius.l
            color: SD2.card
            border.width: Size.line
            border.color: SD2.groupBorder
            ColumnLayout {
                id: offer
                anchors.fill: parent
                anchors.margins: Space.m
                spacing: 0
                RowLayout {
                    spacing: Space.m
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: root.linkDiscSize
                        implicitHeight: root.linkDiscSize
                        radius: root.linkDiscSize / 2
                        color: SD2.primary
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "link"
                            size: root.linkSymbolSize
                            color: SD2.primaryText
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Space.textGap
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.fillWidth: true
                            text: root.texts.linkTitle
                            textFormat: Text.PlainText
                            font: SD3Type.face(SD3Type.CaptionEmphasis)
                            color: SD2.text
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.fillWidth: true
                            text: root.texts.linkBodyEarlier
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SD3Type.face(SD3Type.Footnote)
                            color: SD2.text2
                        }
                    }
                    Item { Layout.minimumWidth: Space.gap }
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
                    Layout.topMargin: Space.gap
                    spacing: root.failureGap
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "exclamationmark.circle.fill"
                        size: Size.captionSymbol
                        color: SD2.danger
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: root.texts.linkFailure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SD3Type.face(SD3Type.Footnote)
                        color: SD2.danger
                    }
                }
            }
        }

        Rectangle {
            visible: presenter.offlineNote.length > 0
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight + 2 * root.bannerVerticalPadding
            color: SD2.attention
            RowLayout {
                id: banner
                anchors.fill: parent
                anchors.leftMargin: root.edge
                anchors.rightMargin: root.edge
                spacing: Space.gap
                SymbolIcon {
                    name: "wifi.slash"
                    size: Size.captionSymbol
                    color: SD2.attentionText
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: presenter.offlineNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SD3Type.face(SD3Type.Footnote)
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
                width: Math.min(root.emptyWidth, parent.width)
                spacing: Space.s
                StewardMarkIntro {
                    Layout.alignment: Qt.AlignHCenter
                    progress: 1
                    size: root.emptyMarkSize
                    travel: root.markTravel
                    spread: root.markSpread
                    reservesTravelRoom: false
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.alignment: Qt.AlignHCenter
                    text: root.texts.chatEmptyTitle
                    textFormat: Text.PlainText
                    font: SD2Font.font(SD2Font.Heading)
                    color: SD2.text
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.texts.chatEmptyBodyEarlier
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SD3Type.face(SD3Type.Caption)
                    color: SD2.text2
                }
            }

            ListView {
                id: list
                anchors.fill: parent
                visible: presenter.messages.count > 0
                clip: true
                spacing: Space.l
                topMargin: root.edge
                bottomMargin: root.edge
                leftMargin: root.edge
                rightMargin: root.edge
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
                    width: ListView.view.width - 2 * root.edge
                    spacing: Space.xxs
                    Accessible.role: Accessible.StaticText
                    Accessible.name: message.author + ", " + message.body + ", " + message.time
                    RowLayout {
                        spacing: Space.gap
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: message.author
                            textFormat: Text.PlainText
                            font: SD3Type.face(SD3Type.FootnoteEmphasis)
                            color: message.isMine ? SD2.primary : SD2.text
                        }
                        Rectangle {
                            visible: message.partnerRole
                            implicitWidth: badge.implicitWidth + 2 * Space.xs
                            implicitHeight: badge.implicitHeight + 2 * root.badgeVerticalPadding
                            radius: height / 2
                            color: SD3.clear
                            border.width: Size.line
                            border.color: SD2.badgeBorder
                            Text {
                                id: badge
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.centerIn: parent
                                text: root.texts.badge
                                textFormat: Text.PlainText
                                font: SD3Type.face(SD3Type.BadgeEmphasis)
                                color: SD2.text2
                            }
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: message.time
                            textFormat: Text.PlainText
                            font: SD3Type.face(SD3Type.Fineprint)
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
                        font: SD3Type.face(SD3Type.Callout)
                        color: SD2.text
                    }
                }
            }
        }

        SD2Divider { Layout.fillWidth: true }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Space.xl
            spacing: Space.s
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.min(field.implicitHeight,
                                         field.font.pixelSize * root.composerLineHeight * root.composerMaxLines
                                         + 2 * root.fieldVerticalPadding)
                radius: Radius.m
                color: SD2.inset
                border.width: Size.line
                border.color: SD2.composerBorder
                TextArea {
                    id: field
                    anchors.fill: parent
                    leftPadding: Space.m
                    rightPadding: Space.m
                    topPadding: root.fieldVerticalPadding
                    bottomPadding: root.fieldVerticalPadding
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    placeholderText: root.texts.prompt
                    placeholderTextColor: SD2.text2
                    font: SD3Type.face(SD3Type.Callout)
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
                opacity: presenter.canSend ? 1 : SD2.disabledOpacity
                Accessible.name: root.texts.send
                onClicked: presenter.sendDraft()
            }
        }
    }
}
