pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// The circle section: the conversation with the people who support the user (Chat),
// the phrased protection activity of every device in the circle (Activity) and the
// sites reported as wrongly blocked (Reports), under a header with the circle's people.
// Everything shown comes from the presenter; the view keeps only its scroll positions.
Item {
    id: root
    property Engine engine
    property AccountStore accounts
    property CircleStore circle
    // Run by "Invite"; the host switches to the SafeKeeper page.
    signal invite()
    // The Activity pane is on screen, newly or with new entries; the host's "New
    // activity" dot goes.
    signal activityShown()
    readonly property real pageTop: 34
    readonly property real pageBottom: 24
    readonly property real pageSide: 36
    readonly property real avatarSize: 38
    readonly property real avatarOverlap: -10
    readonly property real switchHeight: 40
    readonly property real linkDiscSize: 36
    readonly property real composerRadius: 24
    readonly property real composerSidePadding: Space.xxxl
    readonly property real composerVerticalPadding: 13
    readonly property int composerMaxLines: 5
    readonly property real sendSize: 46
    readonly property real sendSymbolSize: 16
    readonly property real sendPressScale: 0.94
    readonly property real emptyTop: 60

    readonly property alias presenter: presenter
    readonly property var texts: presenter.texts

    CirclePresenter {
        id: presenter
        engine: root.engine
        accounts: root.accounts
        circle: root.circle
        onActivityShown: root.activityShown()
    }

    ColumnLayout {
        id: page
        x: Math.round((root.width - width) / 2)
        y: root.pageTop
        width: Math.max(0, Math.min(Size.pageWidth, root.width - 2 * root.pageSide))
        height: Math.max(0, root.height - root.pageTop - root.pageBottom)
        spacing: Space.xl

        SD3Appear {
            index: 0
            Layout.fillWidth: true
            RowLayout {
                spacing: Space.l

                ColumnLayout {
                    spacing: Space.xxs
                    Layout.fillWidth: true
                    SD3Text {
                        objectName: "title"
                        text: root.texts.title
                        style: SD3Type.Title
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    SD3Text {
                        objectName: "subtitle"
                        Layout.fillWidth: true
                        text: presenter.subtitle
                        style: SD3Type.Callout
                        color: SD3.text2
                        elide: Text.ElideRight
                    }
                }

                Item {
                    Layout.minimumWidth: Space.m
                }

                Row {
                    objectName: "people"
                    visible: presenter.people.count > 0
                    spacing: root.avatarOverlap
                    Repeater {
                        model: presenter.people
                        SD3Avatar {
                            required property string address
                            required initials
                            required photo
                            required pending
                            objectName: "avatar:" + address
                            size: root.avatarSize
                        }
                    }
                }
                SD3Button {
                    objectName: "invite"
                    visible: presenter.people.count === 0
                    label: root.texts.invite
                    systemImage: "person.badge.plus"
                    kind: SD3ButtonKind.Secondary
                    small: true
                    onClicked: root.invite()
                }

                Button {
                    id: switcher
                    objectName: "switch"
                    visible: presenter.showsMenu
                    implicitHeight: root.switchHeight
                    leftPadding: Space.xl
                    rightPadding: Space.xl
                    Accessible.name: root.texts.switchName
                    contentItem: Row {
                        spacing: Space.xs
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.texts.switchLabel
                            textFormat: Text.PlainText
                            font: SD3Type.face(SD3Type.Label)
                            color: SD3.text
                        }
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.down"
                            size: Size.tinySymbol
                            color: SD3.text
                        }
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: SD3.inset
                        border.width: Size.line
                        border.color: SD3.buttonBorder
                    }
                    onClicked: ownerMenu.popup(switcher, 0, switcher.height + Space.xs)

                    Menu {
                        id: ownerMenu
                        objectName: "ownerMenu"
                        Instantiator {
                            model: presenter.owners
                            delegate: MenuItem {
                                required property string owner
                                required property string title
                                objectName: "owner:" + owner
                                text: title
                                Accessible.name: title
                                onTriggered: presenter.selectConversation(owner)
                            }
                            onObjectAdded: (index, object) => ownerMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => ownerMenu.removeItem(object)
                        }
                    }
                }
            }
        }

        SD3Appear {
            index: 1
            Layout.fillWidth: true
            Item {
                implicitHeight: tabs.implicitHeight
                SD3PillTabs {
                    id: tabs
                    objectName: "tabs"
                    items: presenter.tabs
                    selection: presenter.pane
                    onActivated: value => presenter.pane = value
                }
            }
        }

        SD3Appear {
            index: 2
            Layout.fillWidth: true
            Layout.fillHeight: true
            StackLayout {
                height: parent ? parent.height : 0
                currentIndex: presenter.pane === CirclePresenter.Activity ? 1
                              : presenter.pane === CirclePresenter.Reports ? 2 : 0

                // ---- Chat
                Item {
                    id: chatPane
                    objectName: "chatPane"
                    // Signed in, the form goes and the composer has the focus; a control of
                    // the form that goes hands it on to what follows.
                    FocusKeeper {
                        area: chatPane
                        target: root.presenter.signedIn ? composer : null
                    }
                    // The sign-in view, made afresh each time nobody is signed in.
                    // It scrolls when the pane is lower than the form.
                    Repeater {
                        model: presenter.signedIn ? 0 : 1
                        Flickable {
                            id: signInScroller
                            objectName: "signInScroller"
                            anchors.fill: parent
                            contentWidth: width
                            contentHeight: Math.max(height, signInView.implicitHeight)
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            FocusInView.enabled: true
                            ScrollBar.vertical: ScrollBar {}

                            SignInView {
                                id: signInView
                                objectName: "signIn"
                                width: signInScroller.width
                                height: signInScroller.contentHeight
                                showsSubmitButton: true
                                accounts: root.accounts
                                // The presenter keeps the form; the view showing it comes
                                // and goes with the sign-in.
                                form: root.presenter.signInForm
                            }
                        }
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        visible: presenter.signedIn
                        spacing: Space.m

                        SD3Glass {
                            objectName: "linkOffer"
                            visible: presenter.showLinkOffer
                            Layout.fillWidth: true
                            Layout.preferredHeight: offer.implicitHeight + 2 * Space.xxl
                            radius: Radius.l
                            sheen: SD3Sheen.TopLeft
                            Item {
                                ColumnLayout {
                                    id: offer
                                    anchors.fill: parent
                                    anchors.margins: Space.xxl
                                    spacing: Space.s
                                    RowLayout {
                                        spacing: Space.l
                                        Rectangle {
                                            Layout.alignment: Qt.AlignTop
                                            implicitWidth: root.linkDiscSize
                                            implicitHeight: root.linkDiscSize
                                            radius: root.linkDiscSize / 2
                                            color: SD3.inset
                                            SymbolIcon {
                                                anchors.centerIn: parent
                                                name: "link"
                                                size: Size.smallSymbol
                                                color: SD3.text
                                            }
                                        }
                                        ColumnLayout {
                                            spacing: Space.textGap
                                            Layout.fillWidth: true
                                            Layout.alignment: Qt.AlignTop
                                            SD3Text {
                                                Layout.fillWidth: true
                                                text: root.texts.linkTitle
                                                style: SD3Type.BodyStrong
                                                wrapMode: Text.Wrap
                                            }
                                            SD3Text {
                                                Layout.fillWidth: true
                                                text: root.texts.linkBody
                                                style: SD3Type.Caption
                                                color: SD3.text2
                                                wrapMode: Text.Wrap
                                            }
                                        }
                                        Item { Layout.minimumWidth: Space.gap }
                                        SD3Button {
                                            objectName: "link"
                                            Layout.alignment: Qt.AlignTop
                                            label: presenter.linkButton
                                            kind: SD3ButtonKind.Primary
                                            small: true
                                            disabled: presenter.linking
                                            onClicked: presenter.link()
                                        }
                                        SD3Button {
                                            objectName: "notNow"
                                            Layout.alignment: Qt.AlignTop
                                            label: root.texts.notNow
                                            kind: SD3ButtonKind.Text
                                            small: true
                                            onClicked: presenter.dismissLink()
                                        }
                                    }
                                    SD3Text {
                                        objectName: "linkFailure"
                                        visible: presenter.linkFailed
                                        announced: true
                                        Layout.fillWidth: true
                                        text: root.texts.linkFailure
                                        style: SD3Type.Caption
                                        color: SD3.danger
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }

                        Item {
                            objectName: "offline"
                            visible: presenter.offlineNote.length > 0
                            Layout.fillWidth: true
                            implicitHeight: offlineRow.implicitHeight + 2 * Space.s
                            Rectangle {
                                anchors.fill: parent
                                radius: height / 2
                                color: SD3.inset
                            }
                            RowLayout {
                                id: offlineRow
                                anchors.fill: parent
                                anchors.leftMargin: Space.xl
                                anchors.rightMargin: Space.xl
                                spacing: Space.gap
                                SymbolIcon {
                                    name: "wifi.slash"
                                    size: Size.captionSymbol
                                    color: SD3.text2
                                }
                                SD3Text {
                                    objectName: "offlineNote"
                                    Layout.fillWidth: true
                                    text: presenter.offlineNote
                                    style: SD3Type.Caption
                                    color: SD3.text2
                                    wrapMode: Text.Wrap
                                }
                            }
                        }

                        Item {
                            Layout.fillWidth: true
                            Layout.fillHeight: true

                            CircleEmptyState {
                                objectName: "chatEmpty"
                                visible: presenter.messages.count === 0
                                anchors.centerIn: parent
                                spacing: Space.s
                                width: parent.width
                                title: root.texts.chatEmptyTitle
                                body: root.texts.chatEmptyBody
                            }

                            ListView {
                                id: chat
                                objectName: "chat"
                                anchors.fill: parent
                                visible: presenter.messages.count > 0
                                clip: true
                                spacing: Space.s
                                topMargin: Space.gap
                                bottomMargin: Space.gap
                                boundsBehavior: Flickable.StopAtBounds
                                model: presenter.messages
                                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                                // The keyboard reads older messages; no message is current,
                                // so the focus stays on the list.
                                KeyScroll.enabled: true
                                currentIndex: -1
                                Accessible.role: Accessible.List
                                Accessible.name: root.texts.messagesName
                                // Around the list, which fills its holder.
                                SD3FocusRing {
                                    parent: chat.parent
                                    shown: chat.activeFocus
                                    controlRadius: Radius.l
                                }
                                delegate: Bubble {
                                    required body
                                    required author
                                    required isMine
                                    required badge
                                    required time
                                    objectName: "bubble"
                                    width: ListView.view.width
                                    badgeText: root.texts.badge
                                }
                                // The newest message in view when the list appears and
                                // whenever the number of messages changes.
                                property bool shown: false
                                onCountChanged: if (shown) toEnd.restart()
                                onVisibleChanged: if (visible && !shown) { shown = true; toEnd.restart() }
                                Component.onCompleted: if (visible) { shown = true; toEnd.restart() }
                                // Once the new rows are laid out.
                                Timer {
                                    id: toEnd
                                    interval: 0
                                    onTriggered: chat.positionViewAtEnd()
                                }
                            }
                        }

                        SD3Text {
                            objectName: "draftNote"
                            visible: presenter.draftNote.length > 0
                            announced: true
                            Layout.fillWidth: true
                            text: presenter.draftNote
                            style: SD3Type.Caption
                            color: SD3.danger
                        }

                        RowLayout {
                            spacing: Space.s
                            Layout.fillWidth: true

                            Item {
                                Layout.fillWidth: true
                                implicitHeight: Math.min(composer.implicitHeight, composer.lineHeight * root.composerMaxLines
                                                                                  + 2 * root.composerVerticalPadding)
                                Layout.preferredHeight: implicitHeight
                                Rectangle {
                                    anchors.fill: parent
                                    radius: root.composerRadius
                                    color: SD3.inset
                                    border.width: Size.line
                                    border.color: SD3.ring
                                }
                                Flickable {
                                    id: composerScroll
                                    anchors.fill: parent
                                    clip: true
                                    contentHeight: composer.implicitHeight
                                    boundsBehavior: Flickable.StopAtBounds
                                    TextArea.flickable: TextArea {
                                        id: composer
                                        objectName: "composer"
                                        readonly property real lineHeight: fontMetrics.lineSpacing
                                        leftPadding: root.composerSidePadding
                                        rightPadding: root.composerSidePadding
                                        topPadding: root.composerVerticalPadding
                                        bottomPadding: root.composerVerticalPadding
                                        textFormat: TextEdit.PlainText
                                        wrapMode: TextEdit.Wrap
                                        placeholderText: root.texts.prompt
                                        placeholderTextColor: SD3.text2
                                        font: SD3Type.font(SD3Type.Body)
                                        color: SD3.text
                                        background: null
                                        Accessible.name: root.texts.prompt
                                        Accessible.description: root.texts.composerHint
                                        FontMetrics {
                                            id: fontMetrics
                                            font: composer.font
                                        }
                                        // Tab moves on to the send button; Return sends.
                                        TabLeavesEditor {
                                            editor: composer
                                        }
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
                            }

                            Item {
                                objectName: "send"
                                implicitWidth: root.sendSize
                                implicitHeight: root.sendSize
                                Layout.alignment: Qt.AlignBottom
                                opacity: presenter.canSend ? 1 : SD3.disabledOpacity
                                Accessible.role: Accessible.Button
                                Accessible.name: root.texts.send
                                Accessible.onPressAction: if (presenter.canSend) presenter.sendDraft()
                                SD3PressStyle {
                                    anchors.fill: parent
                                    pressScale: root.sendPressScale
                                    active: presenter.canSend
                                    focusRadius: root.sendSize / 2
                                    onActivated: presenter.sendDraft()
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: root.sendSize / 2
                                        color: SD3.primary
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            name: "arrow.up"
                                            size: root.sendSymbolSize
                                            weight: Font.Medium
                                            color: SD3.primaryText
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- Activity
                Item {
                    objectName: "activityPane"
                    CircleEmptyState {
                        objectName: "activityEmpty"
                        visible: presenter.activity.count === 0
                        y: root.emptyTop
                        width: parent.width
                        title: root.texts.activityEmptyTitle
                        body: root.texts.activityEmptyBody
                    }
                    CircleCardList {
                        objectName: "activity"
                        anchors.fill: parent
                        visible: presenter.activity.count > 0
                        model: presenter.activity
                        Accessible.name: root.texts.activityName
                        delegate: Column {
                            id: activityRow
                            required property int index
                            required property string headline
                            required property string detail
                            required property bool hasPerson
                            required property string personLine
                            required property string symbol
                            required property int tone
                            required property string time
                            required property bool pending
                            width: ListView.view.width
                            ActivityRow {
                                objectName: "item"
                                width: parent.width
                                headline: activityRow.headline
                                detail: activityRow.detail
                                hasPerson: activityRow.hasPerson
                                personLine: activityRow.personLine
                                symbol: activityRow.symbol
                                tone: activityRow.tone
                                time: activityRow.time
                                pending: activityRow.pending
                                queuedText: root.texts.queued
                            }
                            CircleHairline {
                                visible: activityRow.index < activityRow.ListView.view.count - 1
                            }
                        }
                    }
                }

                // ---- Reports
                Item {
                    objectName: "reportsPane"
                    CircleEmptyState {
                        objectName: "reportsEmpty"
                        visible: presenter.reports.count === 0
                        y: root.emptyTop
                        width: parent.width
                        title: presenter.reportsEmptyTitle
                        body: presenter.reportsEmptyBody
                    }
                    CircleCardList {
                        objectName: "reports"
                        anchors.fill: parent
                        visible: presenter.reports.count > 0
                        model: presenter.reports
                        Accessible.name: root.texts.reportsName
                        delegate: Column {
                            id: reportRow
                            required property int index
                            required property string domain
                            required property string line
                            width: ListView.view.width
                            SD3Row {
                                objectName: "report:" + reportRow.domain
                                width: parent.width
                                systemImage: "flag"
                                title: reportRow.domain
                                sub: reportRow.line
                            }
                            CircleHairline {
                                visible: reportRow.index < reportRow.ListView.view.count - 1
                            }
                        }
                    }
                }
            }
        }
    }
}
