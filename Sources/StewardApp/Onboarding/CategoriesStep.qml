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
                model: root.wizard.categoryKeys
                ColumnLayout {
                    id: categoryRow
                    required property string modelData
                    required property int index
                    readonly property var row: root.wizard.categoryRows[categoryRow.index]
                    Layout.fillWidth: true
                    spacing: 0
                    CategoryRow {
                        objectName: "onboarding.settings." + categoryRow.modelData
                        title: categoryRow.row.title
                        note: categoryRow.row.note
                        on: categoryRow.row.on
                        alwaysOn: categoryRow.row.alwaysOn
                        onClicked: root.wizard.toggleCategory(categoryRow.modelData)
                    }
                    SD2Divider { visible: categoryRow.index < root.wizard.categoryKeys.length - 1 }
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
