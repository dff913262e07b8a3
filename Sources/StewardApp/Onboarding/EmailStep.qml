import QtQuick
import QtQuick.Layouts
import Steward

// Where the steward's updates go, worded by mode.
StepFrame {
    id: root
    objectName: "onboarding.email"
    required property OnboardingViewPresenter wizard

    title: root.wizard.emailTitle
    subtitle: root.wizard.emailSubtitle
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
        label: root.wizard.texts.emailLabel
        prompt: root.wizard.texts.emailPrompt
        text: root.wizard.partnerEmail
        onEdited: text => root.wizard.partnerEmail = text
    }
    RowLayout {
        objectName: "onboarding.email.note"
        visible: root.wizard.remoteSteward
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
            text: root.wizard.texts.stewardNote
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
        backTitle: root.wizard.texts.backTitle
        primaryTitle: root.wizard.texts.continueTitle
        primaryEnabled: root.wizard.emailLooksReal
        onBackClicked: root.wizard.emailBack()
        onPrimaryClicked: root.wizard.emailContinue()
    }
}
