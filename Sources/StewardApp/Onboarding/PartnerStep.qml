import QtQuick
import QtQuick.Layouts
import Steward

// The partner's password, typed twice, and the waiting period.
StepFrame {
    id: root
    objectName: "onboarding.partner"
    required property OnboardingViewPresenter wizard

    title: root.wizard.texts.partnerTitle
    subtitle: root.wizard.texts.partnerSubtitle

    LabeledField {
        objectName: "onboarding.partner.password"
        secure: true
        label: root.wizard.texts.passwordLabel
        prompt: root.wizard.texts.passwordPrompt
        text: root.wizard.password
        onEdited: text => root.wizard.password = text
    }
    LabeledField {
        objectName: "onboarding.partner.confirm"
        secure: true
        label: root.wizard.texts.confirmLabel
        prompt: root.wizard.texts.confirmPrompt
        text: root.wizard.confirm
        onEdited: text => root.wizard.confirm = text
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
            visible: root.wizard.showsMismatch
            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                size: 13
                color: SD2.danger
            }
            Text {
                objectName: "onboarding.partner.mismatchText"
                Layout.fillWidth: true
                text: root.wizard.texts.mismatchText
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
                    text: root.wizard.texts.waitingTitle
                    textFormat: Text.PlainText
                    font: SD2Font.body(15, SD2Font.Semibold)
                    color: SD2.text
                }
                Text {
                    objectName: "onboarding.partner.waitingSentence"
                    Layout.fillWidth: true
                    text: root.wizard.waitingSentence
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
                value: root.wizard.coolingOffHours
                onValueModified: root.wizard.coolingOffHours = value
                Accessible.name: root.wizard.texts.waitingAccessibleName
            }
        }
    }
    ButtonRow {
        name: "onboarding.partner"
        backTitle: root.wizard.texts.backTitle
        primaryTitle: root.wizard.texts.nextTitle
        primaryEnabled: root.wizard.partnerPasswordReady
        onBackClicked: root.wizard.partnerBack()
        onPrimaryClicked: root.wizard.partnerNext()
    }
}
