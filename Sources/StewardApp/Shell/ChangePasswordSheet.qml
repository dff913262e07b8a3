import QtQuick
import QtQuick.Layouts
import Steward

// The steward changes the protection password here: the current one, the new
// one twice. It closes when the engine has tried, whatever the outcome; a
// refusal shows in the window's error banner.
Rectangle {
    id: root
    required property Engine engine
    signal dismissed()
    readonly property alias presenter: presenter

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 56
    color: SD2.bg
    radius: 26

    Accessible.role: Accessible.Dialog
    Accessible.name: presenter.texts.title
    Accessible.description: presenter.texts.subtitle

    ChangePasswordSheetModel {
        id: presenter
        engine: root.engine
        onFinished: root.dismissed()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 28
        spacing: 16

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Text {
                text: presenter.texts.title
                textFormat: Text.PlainText
                font: SD2Font.head(24)
                color: SD2.text
            }
            Text {
                Layout.fillWidth: true
                text: presenter.texts.subtitle
                textFormat: Text.PlainText
                font: SD2Font.body(15, SD2Font.Regular)
                color: SD2.text2
                wrapMode: Text.Wrap
            }
        }
        SD2SecureField {
            objectName: "current"
            Layout.fillWidth: true
            label: presenter.texts.currentLabel
            onTextChanged: presenter.current = text
            Component.onCompleted: input.forceActiveFocus()
        }
        SD2SecureField {
            objectName: "newPass"
            Layout.fillWidth: true
            label: presenter.texts.newLabel
            onTextChanged: presenter.newPass = text
        }
        SD2SecureField {
            objectName: "confirm"
            Layout.fillWidth: true
            label: presenter.texts.confirmLabel
            onTextChanged: presenter.confirm = text
        }
        Text {
            objectName: "mismatch"
            visible: presenter.showsMismatch
            text: presenter.texts.mismatchText
            textFormat: Text.PlainText
            font: SD2Font.body(14, SD2Font.Regular)
            color: SD2.text
        }
        RowLayout {
            Layout.fillWidth: true
            SD2Button {
                objectName: "cancelButton"
                text: presenter.texts.cancelTitle
                kind: SD2ButtonKind.Secondary
                onClicked: root.dismissed()
            }
            Item { Layout.fillWidth: true }
            SD2Button {
                objectName: "submitButton"
                text: presenter.texts.submitTitle
                kind: SD2ButtonKind.Primary
                enabled: presenter.canSubmit
                opacity: enabled ? (down ? SD2.pressedOpacity : 1) : 0.55
                onClicked: presenter.submit()
            }
        }
    }
}
