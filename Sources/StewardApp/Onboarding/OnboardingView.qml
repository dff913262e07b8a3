import QtQuick
import QtQuick.Layouts
import Steward

// The first-run wizard: welcome, terms, the choice of accountability mode,
// then the partner's password or an account, the steward's e-mail and the
// categories, and the install. The window shows it until protection is
// installed; then the main window takes its place by itself. Each step is
// built anew when it is shown; what was typed lives in the presenter.
Rectangle {
    id: root
    property Engine engine
    property AccountStore accounts
    readonly property alias model: wizard
    readonly property alias stepItem: stepLoader.item

    color: SD2.bg

    OnboardingViewPresenter {
        id: wizard
        engine: root.engine
        accounts: root.accounts
    }

    Item {
        id: content
        objectName: "onboarding.content"
        anchors.fill: parent
        anchors.margins: 32
        // While the engine works nothing under the overlay can be pressed,
        // by pointer or by key.
        enabled: !wizard.busy

        Loader {
            id: stepLoader
            objectName: "onboarding.step"
            anchors.fill: parent
            focus: true
            sourceComponent: {
                switch (wizard.step) {
                case OnboardingViewPresenter.Terms: return termsStep
                case OnboardingViewPresenter.ChooseMode: return modeStep
                case OnboardingViewPresenter.Partner: return partnerStep
                case OnboardingViewPresenter.Account: return accountStep
                case OnboardingViewPresenter.PartnerEmail: return emailStep
                case OnboardingViewPresenter.Settings: return settingsStep
                default: return welcomeStep
                }
            }
        }
    }

    InstallingOverlay {
        objectName: "onboarding.overlay"
        anchors.fill: parent
        visible: wizard.busy
        title: wizard.texts.overlayTitle
        text: wizard.texts.overlayText
    }

    Component {
        id: welcomeStep
        ColumnLayout {
            objectName: "onboarding.welcome"
            spacing: 24
            Item { Layout.fillHeight: true }
            StewardIntroVideo {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 176
                height: 176
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                StewardWordmark {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: 44
                    height: 44
                    color: SD2.markGold
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(440, implicitWidth)
                    Layout.maximumWidth: 440
                    text: wizard.texts.welcomeText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: SD2Font.body(16, SD2Font.Regular)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(welcomeMetrics.lineSpacing + 3)
                    color: SD2.text2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    FontMetrics {
                        id: welcomeMetrics
                        font: SD2Font.body(16, SD2Font.Regular)
                    }
                }
            }
            Item { Layout.fillHeight: true }
            SD2Button {
                objectName: "onboarding.welcome.start"
                Layout.alignment: Qt.AlignHCenter
                text: wizard.texts.getStartedTitle
                kind: SD2ButtonKind.Primary
                onClicked: wizard.getStarted()
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: wizard.texts.adminNote
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: SD2Font.body(14, SD2Font.Regular)
                color: SD2.text2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Component {
        id: termsStep
        TermsStep {
            objectName: "onboarding.terms"
            onBack: wizard.termsBack()
            onAgree: wizard.termsAgreed()
        }
    }

    Component {
        id: modeStep
        StepFrame {
            objectName: "onboarding.mode"
            title: wizard.texts.modeTitle
            subtitle: wizard.texts.modeSubtitle

            Repeater {
                model: wizard.modeKeys
                ModeCard {
                    id: modeCard
                    required property string modelData
                    required property int index
                    readonly property var card: wizard.modeCards[modeCard.index]
                    name: "onboarding.mode." + modeCard.modelData
                    title: card.title
                    summary: card.summary
                    features: card.features
                    isSelected: card.selected
                    isExpanded: card.expanded
                    detailName: card.detailName
                    onSelectClicked: wizard.select(modeCard.modelData)
                    onToggleDetailClicked: wizard.toggleDetail(modeCard.modelData)
                }
            }
            ButtonRow {
                name: "onboarding.mode"
                backTitle: wizard.texts.backTitle
                primaryTitle: wizard.texts.nextTitle
                primaryEnabled: wizard.modeNextEnabled
                onBackClicked: wizard.modeBack()
                onPrimaryClicked: wizard.modeNext()
            }
        }
    }

    Component {
        id: partnerStep
        StepFrame {
            objectName: "onboarding.partner"
            title: wizard.texts.partnerTitle
            subtitle: wizard.texts.partnerSubtitle

            LabeledField {
                objectName: "onboarding.partner.password"
                secure: true
                label: wizard.texts.passwordLabel
                prompt: wizard.texts.passwordPrompt
                text: wizard.password
                onEdited: text => wizard.password = text
            }
            LabeledField {
                objectName: "onboarding.partner.confirm"
                secure: true
                label: wizard.texts.confirmLabel
                prompt: wizard.texts.confirmPrompt
                text: wizard.confirm
                onEdited: text => wizard.confirm = text
            }
            // The mismatch line keeps its height when empty, so nothing
            // below it moves.
            Item {
                objectName: "onboarding.partner.mismatch"
                Layout.fillWidth: true
                Layout.preferredHeight: 16
                RowLayout {
                    anchors.fill: parent
                    spacing: 6
                    visible: wizard.showsMismatch
                    SymbolIcon {
                        name: "exclamationmark.triangle.fill"
                        size: 13
                        color: SD2.danger
                    }
                    Text {
                        objectName: "onboarding.partner.mismatchText"
                        Layout.fillWidth: true
                        text: wizard.texts.mismatchText
                        textFormat: Text.PlainText
                        font: SD2Font.body(13, SD2Font.Regular)
                        color: SD2.danger
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            // The waiting period.
            Rectangle {
                objectName: "onboarding.partner.waiting"
                Layout.fillWidth: true
                implicitHeight: waitingRow.implicitHeight + 24
                radius: 26
                color: SD2.card
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.1125)
                RowLayout {
                    id: waitingRow
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 12
                    anchors.bottomMargin: 12
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            text: wizard.texts.waitingTitle
                            textFormat: Text.PlainText
                            font: SD2Font.body(15, SD2Font.Semibold)
                            color: SD2.text
                        }
                        Text {
                            objectName: "onboarding.partner.waitingSentence"
                            Layout.fillWidth: true
                            text: wizard.waitingSentence
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SD2Font.body(13, SD2Font.Regular)
                            color: SD2.text2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Item { Layout.minimumWidth: 8 }
                    HoursStepper {
                        objectName: "onboarding.partner.hours"
                        value: wizard.coolingOffHours
                        onValueModified: wizard.coolingOffHours = value
                        Accessible.name: wizard.texts.waitingAccessibleName
                    }
                }
            }
            ButtonRow {
                name: "onboarding.partner"
                backTitle: wizard.texts.backTitle
                primaryTitle: wizard.texts.nextTitle
                primaryEnabled: wizard.partnerPasswordReady
                onBackClicked: wizard.partnerBack()
                onPrimaryClicked: wizard.partnerNext()
            }
        }
    }

    Component {
        id: accountStep
        ColumnLayout {
            objectName: "onboarding.account"
            spacing: 0
            SignInView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                form: wizard.signInForm
                accounts: root.accounts
                showsSubmitButton: false
            }
            ButtonRow {
                name: "onboarding.account"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 380
                Layout.topMargin: 0
                Layout.bottomMargin: 20
                backTitle: wizard.texts.backTitle
                primaryTitle: wizard.accountPrimaryTitle
                primaryEnabled: wizard.accountPrimaryEnabled
                onBackClicked: wizard.accountBack()
                onPrimaryClicked: wizard.accountPrimary()
            }
        }
    }

    Component {
        id: emailStep
        StepFrame {
            objectName: "onboarding.email"
            title: wizard.emailTitle
            subtitle: wizard.emailSubtitle
            topGap: 12
            markSize: 72
            headingSpacing: 6
            headingPadding: 10
            titleSize: 24
            subtitleSize: 14
            extraLineSpacing: 2
            subtitleWidth: 440
            middleGap: 18
            contentSpacing: 9
            contentWidth: 400
            bottomGap: 12

            LabeledField {
                objectName: "onboarding.email.address"
                label: wizard.texts.emailLabel
                prompt: wizard.texts.emailPrompt
                text: wizard.partnerEmail
                onEdited: text => wizard.partnerEmail = text
            }
            RowLayout {
                objectName: "onboarding.email.note"
                visible: wizard.remoteSteward
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.circle.fill"
                    size: 12
                    weight: Font.DemiBold
                    color: SD2.attention
                }
                Text {
                    Layout.fillWidth: true
                    text: wizard.texts.stewardNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SD2Font.body(13, SD2Font.Regular)
                    color: SD2.text2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            ButtonRow {
                name: "onboarding.email"
                backTitle: wizard.texts.backTitle
                primaryTitle: wizard.texts.continueTitle
                primaryEnabled: wizard.emailLooksReal
                onBackClicked: wizard.emailBack()
                onPrimaryClicked: wizard.emailContinue()
            }
        }
    }

    Component {
        id: settingsStep
        StepFrame {
            objectName: "onboarding.settings"
            title: wizard.texts.settingsTitle
            subtitle: wizard.settingsSubtitle
            topGap: 12
            markSize: 64
            headingSpacing: 6
            headingPadding: 10
            titleSize: 24
            subtitleSize: 14
            extraLineSpacing: 0
            subtitleWidth: 420
            middleGap: 20
            contentSpacing: 10
            contentWidth: 480
            bottomGap: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: categoryList.implicitHeight
                radius: 26
                color: SD2.card
                ColumnLayout {
                    id: categoryList
                    width: parent.width
                    spacing: 0
                    Repeater {
                        model: wizard.categoryKeys
                        ColumnLayout {
                            id: categoryRow
                            required property string modelData
                            required property int index
                            readonly property var row: wizard.categoryRows[categoryRow.index]
                            Layout.fillWidth: true
                            spacing: 0
                            CategoryRow {
                                objectName: "onboarding.settings." + categoryRow.modelData
                                title: row.title
                                note: row.note
                                on: row.on
                                alwaysOn: row.alwaysOn
                                onClicked: wizard.toggleCategory(categoryRow.modelData)
                            }
                            SD2Divider { visible: categoryRow.index < wizard.categoryKeys.length - 1 }
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 26
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.1125)
                }
            }
            StatusLine {
                objectName: "onboarding.settings.error"
                visible: wizard.installError.length > 0
                symbol: "exclamationmark.circle.fill"
                symbolAtTop: true
                text: wizard.installError
                color: SD2.danger
            }
            ButtonRow {
                name: "onboarding.settings"
                backTitle: wizard.texts.backTitle
                primaryTitle: wizard.installTitle
                onBackClicked: wizard.settingsBack()
                onPrimaryClicked: wizard.installPartner()
            }
        }
    }
}
