pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Steward

// What is blocked, the install's last error, and the install itself.
StepFrame {
    id: root
    objectName: "onboarding.settings"
    required property OnboardingViewPresenter wizard

    title: root.wizard.texts.settingsTitle
    subtitle: root.wizard.settingsSubtitle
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
                model: root.wizard.categoryRows
                ColumnLayout {
                    id: categoryRow
                    required property int index
                    required property string category
                    required property string title
                    required property string note
                    required property bool on
                    required property bool alwaysOn
                    Layout.fillWidth: true
                    spacing: 0
                    CategoryRow {
                        objectName: "onboarding.settings." + categoryRow.category
                        title: categoryRow.title
                        note: categoryRow.note
                        on: categoryRow.on
                        alwaysOn: categoryRow.alwaysOn
                        onClicked: root.wizard.toggleCategory(categoryRow.category)
                    }
                    SD2Divider { visible: categoryRow.index < root.wizard.categoryRows.count - 1 }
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
        visible: root.wizard.installError.length > 0
        symbol: "exclamationmark.circle.fill"
        symbolAtTop: true
        text: root.wizard.installError
        color: SD2.danger
    }
    ButtonRow {
        name: "onboarding.settings"
        backTitle: root.wizard.texts.backTitle
        primaryTitle: root.wizard.installTitle
        onBackClicked: root.wizard.settingsBack()
        onPrimaryClicked: root.wizard.installPartner()
    }
}
