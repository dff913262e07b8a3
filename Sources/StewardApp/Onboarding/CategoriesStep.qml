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
    topGap: Space.m
    markSize: 64
    headingSpacing: Space.xs
    headingPadding: Space.s
    titleStyle: SD2Font.Title
    subtitleStyle: SD3Type.Caption
    extraLineSpacing: 0
    subtitleWidth: Size.paragraphWidth
    middleGap: Space.xxxl
    contentSpacing: Space.s
    contentWidth: 480
    bottomGap: Space.m

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: categoryList.implicitHeight
        radius: Radius.l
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
            radius: Radius.l
            color: SD3.clear
            border.width: Size.line
            border.color: SD2.groupBorder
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
