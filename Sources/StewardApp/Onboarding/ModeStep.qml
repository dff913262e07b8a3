pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Steward

// The choice between the two ways of staying accountable; a card's details
// open without choosing it.
StepFrame {
    id: root
    objectName: "onboarding.mode"
    required property OnboardingViewPresenter wizard

    title: root.wizard.texts.modeTitle
    subtitle: root.wizard.texts.modeSubtitle

    Repeater {
        model: root.wizard.modeCards
        ModeCard {
            id: modeCard
            required property string mode
            name: "onboarding.mode." + modeCard.mode
            onSelectClicked: root.wizard.select(modeCard.mode)
            onToggleDetailClicked: root.wizard.toggleDetail(modeCard.mode)
        }
    }
    ButtonRow {
        name: "onboarding.mode"
        backTitle: root.wizard.texts.backTitle
        primaryTitle: root.wizard.texts.nextTitle
        primaryEnabled: root.wizard.modeNextEnabled
        onBackClicked: root.wizard.modeBack()
        onPrimaryClicked: root.wizard.modeNext()
    }
}
