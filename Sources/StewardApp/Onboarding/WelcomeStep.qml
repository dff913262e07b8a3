import QtQuick
import QtQuick.Layouts
import Steward

// The first page: the mark, what Steward does, and the way in.
ColumnLayout {
    id: root
    objectName: "onboarding.welcome"
    required property OnboardingViewPresenter wizard

    spacing: 24
    Item { Layout.fillHeight: true }
    StewardIntroVideo {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: 176
        height: 176
    }
    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 12
        StewardWordmark {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 44
            height: 44
            color: SD2.markGold
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(440, implicitWidth)
            Layout.maximumWidth: 440
            text: root.wizard.texts.welcomeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: SD2Font.body(16, SD2Font.Regular)
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(welcomeMetrics.lineSpacing + 3)
            color: SD2.text2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            FontMetrics {
                id: welcomeMetrics
                font: SD2Font.body(16, SD2Font.Regular)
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
        font: SD2Font.body(14, SD2Font.Regular)
        color: SD2.text2
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
