import QtQuick
import QtQuick.Layouts
import Steward

// The partner's password, typed twice, and the waiting period.
StepFrame {
    id: root
    objectName: "onboarding.partner"
    required property OnboardingViewPresenter wizard
    // The mismatch line, as high as its text.
    readonly property real mismatchHeight: 16
    readonly property real mismatchSymbol: 13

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
        Layout.preferredHeight: root.mismatchHeight
        RowLayout {
            anchors.fill: parent
            spacing: Space.xs
            visible: root.wizard.showsMismatch
            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                size: root.mismatchSymbol
                color: SD2.danger
            }
            Text {
                objectName: "onboarding.partner.mismatchText"
                Layout.fillWidth: true
                text: root.wizard.texts.mismatchText
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Footnote)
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
        implicitHeight: waitingRow.implicitHeight + 2 * Space.m
        radius: Radius.l
        color: SD2.card
        border.width: Size.line
        border.color: SD2.groupBorder
        RowLayout {
            id: waitingRow
            anchors.fill: parent
            anchors.leftMargin: Space.l
            anchors.rightMargin: Space.l
            anchors.topMargin: Space.m
            anchors.bottomMargin: Space.m
            spacing: Space.m
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Space.hair
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: root.wizard.texts.waitingTitle
                    textFormat: Text.PlainText
                    font: SD3Type.face(SD3Type.CalloutEmphasis)
                    color: SD2.text
                }
                Text {
                    objectName: "onboarding.partner.waitingSentence"
                    Layout.fillWidth: true
                    text: root.wizard.waitingSentence
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SD3Type.face(SD3Type.Footnote)
                    color: SD2.text2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item { Layout.minimumWidth: Space.gap }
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
