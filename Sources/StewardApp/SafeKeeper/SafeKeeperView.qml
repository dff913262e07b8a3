pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Steward

// The SafeKeeper page (the main window's SafeKeeper section): an approved pause, an open
// request to the steward, the steward (or an invitation to name one), the circle, and what
// the steward controls. Everything shown comes from the engine through the presenter; the
// page owns only whether its two panels are open.
Item {
    id: root
    objectName: "safeKeeperPage"
    property Engine engine
    // Only for the steward's photo; may be absent.
    property CircleStore circle
    // The invite card's two fields; the host owns their text.
    property string newPartnerEmail
    property string deviceLabel
    // Typing in the invite card's fields; the host keeps the text.
    signal newPartnerEmailEdited(string text)
    signal deviceLabelEdited(string text)
    // The host's invitation of `newPartnerEmail` as steward (the button offers it only for
    // an address without control characters), the password-change sheet and the removal
    // sheet.
    signal enroll
    signal changePassword
    signal removeSteward

    readonly property alias presenter: presenter
    readonly property alias askSheet: askSheet
    readonly property alias addSheet: addSheet

    // The invite card's own invitation, for a host that has none: the typed address as
    // steward, then an empty field whatever came of it.
    function inviteSteward() {
        presenter.enroll(newPartnerEmail, deviceLabel)
        newPartnerEmail = ""
    }

    // The two panels, as the circle list's rows open them.
    function openAsk() {
        askSheet.open()
    }
    function openAddPerson() {
        addSheet.open()
    }

    SafeKeeperPresenter {
        id: presenter
        engine: root.engine
    }

    SD3Page {
        id: page
        anchors.fill: parent
        title: presenter.texts.title
        sub: presenter.view.subtitle
        maxWidth: Size.pageWidth

        SD3Appear {
            index: 1
            visible: presenter.view.showPaused
            Layout.fillWidth: true
            AttentionCard {
                objectName: "pausedCard"
                systemImage: presenter.view.pausedSymbol
                title: presenter.view.pausedTitle
                detail: presenter.view.pausedDetail
                buttonLabel: presenter.texts.resumeTitle
                buttonKind: SD3ButtonKind.Primary
                buttonEnabled: presenter.view.actionsEnabled
                onActivated: presenter.resume()
            }
        }

        SD3Appear {
            index: 1
            visible: presenter.view.showPending
            Layout.fillWidth: true
            AttentionCard {
                objectName: "pendingCard"
                systemImage: presenter.view.pendingSymbol
                title: presenter.view.pendingTitle
                detail: presenter.view.pendingDetail
                buttonLabel: presenter.view.pendingButton
                buttonKind: SD3ButtonKind.Secondary
                buttonSmall: true
                buttonEnabled: presenter.view.actionsEnabled
                onActivated: presenter.withdraw()
            }
        }

        // The steward.
        SD3Appear {
            index: 1
            visible: presenter.view.hasSteward
            Layout.fillWidth: true
            Item {
                objectName: "stewardCard"
                implicitHeight: stewardRow.implicitHeight + 2 * Space.card
                Accessible.role: Accessible.Grouping
                Accessible.name: presenter.view.stewardName

                SD3GlassBackground {
                    anchors.fill: parent
                    radius: Radius.l
                    sheen: SD3Sheen.TopLeft
                }
                RowLayout {
                    id: stewardRow
                    anchors.fill: parent
                    anchors.margins: Space.card
                    spacing: Space.xxl
                    SD3Avatar {
                        initials: presenter.view.stewardInitials
                        size: Size.largeAvatar
                        // Reading the photo table ties the avatar to its arrival.
                        photo: root.circle && presenter.view.hasSteward && root.circle.photosByEmail
                               ? root.circle.photo(presenter.view.stewardEmail) : ""
                        pending: presenter.view.stewardPending
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Space.xxs
                        SD3Text {
                            objectName: "stewardName"
                            text: presenter.view.stewardName
                            style: SD3Type.Heading
                            color: SD3.text
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        SD3Text {
                            objectName: "stewardEmail"
                            text: presenter.view.stewardEmail
                            style: SD3Type.Callout
                            color: SD3.text2
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        Row {
                            spacing: Space.xs
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: presenter.view.stewardStatusSymbol
                                size: Size.tinySymbol
                                weight: Font.Normal
                                color: SD3.text2
                            }
                            Text {
                                objectName: "stewardStatus"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                text: presenter.view.stewardStatus
                                textFormat: Text.PlainText
                                font: SD3Type.face(SD3Type.Caption)
                                color: SD3.text2
                            }
                        }
                    }
                    Item {
                        Layout.minimumWidth: Space.gap
                        Layout.preferredWidth: Space.gap
                    }
                    SD3Button {
                        objectName: "testAlertButton"
                        label: presenter.texts.testAlertTitle
                        systemImage: "paperplane"
                        kind: SD3ButtonKind.Secondary
                        small: true
                        disabled: !presenter.view.actionsEnabled
                        onClicked: presenter.sendTestAlert()
                    }
                }
            }
        }

        // No steward yet: the invitation.
        SD3Appear {
            index: 1
            visible: !presenter.view.hasSteward
            Layout.fillWidth: true
            SD3Card {
                objectName: "inviteCard"
                title: presenter.texts.inviteTitle
                sub: presenter.texts.inviteSub
                ColumnLayout {
                    width: parent.width
                    spacing: Space.s
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Space.s
                        SD3TextField {
                            id: emailField
                            objectName: "inviteEmailField"
                            Layout.fillWidth: true
                            label: presenter.texts.inviteEmailLabel
                            placeholder: presenter.texts.invitePlaceholder
                            text: root.newPartnerEmail
                            input.onTextEdited: root.newPartnerEmailEdited(text)
                        }
                        SD3Button {
                            objectName: "inviteButton"
                            label: presenter.texts.inviteButton
                            kind: SD3ButtonKind.Primary
                            disabled: !presenter.canInvite(root.newPartnerEmail)
                            onClicked: {
                                if (presenter.canInvite(root.newPartnerEmail)) {
                                    root.enroll()
                                }
                            }
                        }
                    }
                    SD3TextField {
                        objectName: "deviceLabelField"
                        Layout.fillWidth: true
                        placeholder: presenter.texts.labelPlaceholder
                        text: root.deviceLabel
                        input.onTextEdited: root.deviceLabelEdited(text)
                    }
                }
            }
        }

        // The circle.
        SD3Appear {
            index: 2
            visible: presenter.view.hasSteward
            Layout.fillWidth: true
            SD3List {
                objectName: "circleList"
                SD3Row {
                    objectName: "addPersonRow"
                    systemImage: "person.badge.plus"
                    title: presenter.texts.addTitle
                    sub: presenter.view.circleSub
                    clickable: true
                    onActivated: root.openAddPerson()
                }
                SD3Row {
                    objectName: "askRow"
                    visible: presenter.view.showAskRow
                    systemImage: "hand.raised"
                    title: presenter.texts.askTitle
                    sub: presenter.texts.askSub
                    clickable: true
                    onActivated: root.openAsk()
                }
            }
        }

        // What the steward controls.
        SD3Appear {
            index: 3
            Layout.fillWidth: true
            SD3List {
                objectName: "controlsList"
                title: presenter.texts.controlsTitle
                SD3Row {
                    systemImage: "minus.circle"
                    title: presenter.texts.boundaryTitle
                    sub: presenter.texts.boundarySub
                    SD3State {
                        label: presenter.texts.lockedLabel
                        systemImage: "lock.fill"
                    }
                }
                SD3Row {
                    systemImage: "key"
                    title: presenter.texts.passwordTitle
                    sub: presenter.texts.passwordSub
                    SD3Button {
                        objectName: "changePasswordButton"
                        label: presenter.texts.changeTitle
                        kind: SD3ButtonKind.Secondary
                        small: true
                        onClicked: root.changePassword()
                    }
                }
                SD3Row {
                    objectName: "removalRow"
                    systemImage: "trash"
                    title: presenter.texts.removalTitle
                    sub: presenter.view.removalSub
                    clickable: true
                    onActivated: root.removeSteward()
                    SD3State {
                        objectName: "removalState"
                        label: presenter.view.removalState
                        systemImage: presenter.view.removalSymbol
                    }
                }
            }
        }
    }

    // A request sent takes "Ask your steward" away: the focus goes on to what follows it.
    FocusKeeper {
        area: root
    }

    SheetPopup {
        id: askSheet
        objectName: "askSheet"
        panel: AskPanel {
            engine: root.engine
            hasSteward: root.presenter.view.hasSteward
            onClose: askSheet.close()
        }
    }

    SheetPopup {
        id: addSheet
        objectName: "addSheet"
        panel: AddPersonPanel {
            engine: root.engine
            deviceLabel: root.deviceLabel
            onClose: addSheet.close()
        }
    }
}
