pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Steward

// The SafeKeeper page (the main window's "guidance" section): an approved pause, an open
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

    readonly property alias model: model
    readonly property alias askSheet: askSheet
    readonly property alias addSheet: addSheet

    // The invite card's own invitation, for a host that has none: the typed address as
    // steward, then an empty field whatever came of it.
    function inviteSteward() {
        model.enroll(newPartnerEmail, deviceLabel)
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
        id: model
        engine: root.engine
    }

    SD3Page {
        id: page
        anchors.fill: parent
        title: model.texts.title
        sub: model.view.subtitle
        maxWidth: Size.pageWidth

        SD3Appear {
            index: 1
            visible: model.view.showPaused
            Layout.fillWidth: true
            AttentionCard {
                objectName: "pausedCard"
                systemImage: model.view.pausedSymbol
                title: model.view.pausedTitle
                detail: model.view.pausedDetail
                buttonLabel: model.texts.resumeTitle
                buttonKind: SD3ButtonKind.Primary
                buttonEnabled: model.view.actionsEnabled
                onActivated: model.resume()
            }
        }

        SD3Appear {
            index: 1
            visible: model.view.showPending
            Layout.fillWidth: true
            AttentionCard {
                objectName: "pendingCard"
                systemImage: model.view.pendingSymbol
                title: model.view.pendingTitle
                detail: model.view.pendingDetail
                buttonLabel: model.view.pendingButton
                buttonKind: SD3ButtonKind.Secondary
                buttonSmall: true
                buttonEnabled: model.view.actionsEnabled
                onActivated: model.withdraw()
            }
        }

        // The steward.
        SD3Appear {
            index: 1
            visible: model.view.hasSteward
            Layout.fillWidth: true
            Item {
                objectName: "stewardCard"
                implicitHeight: stewardRow.implicitHeight + 2 * Space.card
                Accessible.role: Accessible.Grouping
                Accessible.name: model.view.stewardName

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
                        initials: model.view.stewardInitials
                        size: Size.largeAvatar
                        // Reading the photo table ties the avatar to its arrival.
                        photo: root.circle && model.view.hasSteward && root.circle.photosByEmail
                               ? root.circle.photo(model.view.stewardEmail) : ""
                        pending: model.view.stewardPending
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Space.xxs
                        SD3Text {
                            objectName: "stewardName"
                            text: model.view.stewardName
                            style: SD3Type.Heading
                            color: SD3.text
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        SD3Text {
                            objectName: "stewardEmail"
                            text: model.view.stewardEmail
                            style: SD3Type.Callout
                            color: SD3.text2
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                        }
                        Row {
                            spacing: Space.xs
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: model.view.stewardStatusSymbol
                                size: Size.tinySymbol
                                weight: Font.Normal
                                color: SD3.text2
                            }
                            Text {
                                objectName: "stewardStatus"
                                anchors.verticalCenter: parent.verticalCenter
                                text: model.view.stewardStatus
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
                        label: model.texts.testAlertTitle
                        systemImage: "paperplane"
                        kind: SD3ButtonKind.Secondary
                        small: true
                        disabled: !model.view.actionsEnabled
                        onClicked: model.sendTestAlert()
                    }
                }
            }
        }

        // No steward yet: the invitation.
        SD3Appear {
            index: 1
            visible: !model.view.hasSteward
            Layout.fillWidth: true
            SD3Card {
                objectName: "inviteCard"
                title: model.texts.inviteTitle
                sub: model.texts.inviteSub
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
                            placeholder: model.texts.invitePlaceholder
                            text: root.newPartnerEmail
                            input.onTextEdited: root.newPartnerEmailEdited(text)
                        }
                        SD3Button {
                            objectName: "inviteButton"
                            label: model.texts.inviteButton
                            kind: SD3ButtonKind.Primary
                            disabled: !model.canInvite(root.newPartnerEmail)
                            onClicked: {
                                if (model.canInvite(root.newPartnerEmail)) {
                                    root.enroll()
                                }
                            }
                        }
                    }
                    SD3TextField {
                        objectName: "deviceLabelField"
                        Layout.fillWidth: true
                        placeholder: model.texts.labelPlaceholder
                        text: root.deviceLabel
                        input.onTextEdited: root.deviceLabelEdited(text)
                    }
                }
            }
        }

        // The circle.
        SD3Appear {
            index: 2
            visible: model.view.hasSteward
            Layout.fillWidth: true
            SD3List {
                objectName: "circleList"
                SD3Row {
                    objectName: "addPersonRow"
                    systemImage: "person.badge.plus"
                    title: model.texts.addTitle
                    sub: model.view.circleSub
                    clickable: true
                    onActivated: root.openAddPerson()
                }
                SD3Row {
                    objectName: "askRow"
                    visible: model.view.showAskRow
                    systemImage: "hand.raised"
                    title: model.texts.askTitle
                    sub: model.texts.askSub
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
                title: model.texts.controlsTitle
                SD3Row {
                    systemImage: "minus.circle"
                    title: model.texts.boundaryTitle
                    sub: model.texts.boundarySub
                    SD3State {
                        label: model.texts.lockedLabel
                        systemImage: "lock.fill"
                    }
                }
                SD3Row {
                    systemImage: "key"
                    title: model.texts.passwordTitle
                    sub: model.texts.passwordSub
                    SD3Button {
                        objectName: "changePasswordButton"
                        label: model.texts.changeTitle
                        kind: SD3ButtonKind.Secondary
                        small: true
                        onClicked: root.changePassword()
                    }
                }
                SD3Row {
                    objectName: "removalRow"
                    systemImage: "trash"
                    title: model.texts.removalTitle
                    sub: model.view.removalSub
                    clickable: true
                    onActivated: root.removeSteward()
                    SD3State {
                        objectName: "removalState"
                        label: model.view.removalState
                        systemImage: model.view.removalSymbol
                    }
                }
            }
        }
    }

    SheetPopup {
        id: askSheet
        objectName: "askSheet"
        panel: AskPanel {
            engine: root.engine
            hasSteward: root.model.view.hasSteward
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
