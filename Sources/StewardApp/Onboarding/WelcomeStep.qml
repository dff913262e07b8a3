import QtQuick
import QtQuick.Layouts
import Steward

// The first page: the mark, what Steward does, and the way in.
ColumnLayout {
    id: root
    objectName: "onboarding.welcome"
    required property OnboardingViewPresenter wizard

    // The page's own measures.
    readonly property real gap: 24
    readonly property real videoHeight: 176
    readonly property real wordmarkHeight: 44
    readonly property real textWidth: 440
    readonly property real extraLineSpacing: 3

    spacing: root.gap
    Item { Layout.fillHeight: true }
    StewardIntroVideo {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: root.videoHeight
        height: root.videoHeight
    }
    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: Space.m
        StewardWordmark {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: root.wordmarkHeight
            height: root.wordmarkHeight
            color: SD2.markGold
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(root.textWidth, implicitWidth)
            Layout.maximumWidth: root.textWidth
            text: root.wizard.texts.welcomeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: SD3Type.face(SD3Type.Lead)
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(welcomeMetrics.lineSpacing + root.extraLineSpacing)
            color: SD2.text2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            FontMetrics {
                id: welcomeMetrics
                font: SD3Type.face(SD3Type.Lead)
            }
        }
    }
    Item { Layout.fillHeight: true }
    SD2Button {
        objectName: "onboarding.welcome.start"
        Layout.alignment: Qt.AlignHCenter
        text: root.wizard.texts.getStartedTitle
        kind: SD2ButtonKind.Primary
        onClicked: root.wizard.getStarted()
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: root.wizard.texts.adminNote
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font: SD3Type.face(SD3Type.Caption)
        color: SD2.text2
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
