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
    topGap: Space.m
    markSize: 72
    headingSpacing: Space.xs
    headingPadding: Space.s
    titleStyle: SD2Font.Title
    subtitleStyle: SD3Type.Caption
    extraLineSpacing: Space.hair
    subtitleWidth: 440
    middleGap: Space.xxl
    contentSpacing: 9
    contentWidth: 400
    bottomGap: Space.m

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
        Layout.topMargin: Space.hair
        spacing: Space.gap
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
            name: "exclamationmark.circle.fill"
            size: Size.captionSymbol
            weight: Font.DemiBold
            color: SD2.attention
        }
        Text {
            Layout.fillWidth: true
            text: root.wizard.texts.stewardNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SD3Type.face(SD3Type.Footnote)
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
