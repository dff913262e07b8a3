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
        model: root.wizard.modeKeys
        ModeCard {
            id: modeCard
            required property string modelData
            required property int index
            readonly property var card: root.wizard.modeCards[modeCard.index]
            name: "onboarding.mode." + modeCard.modelData
            title: card.title
            summary: card.summary
            features: card.features
            isSelected: card.selected
            isExpanded: card.expanded
            detailName: card.detailName
            onSelectClicked: root.wizard.select(modeCard.modelData)
            onToggleDetailClicked: root.wizard.toggleDetail(modeCard.modelData)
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
