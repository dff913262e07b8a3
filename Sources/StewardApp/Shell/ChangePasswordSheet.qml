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
    readonly property alias model: model
    readonly property real sheetWidth: 440

    implicitWidth: root.sheetWidth
    implicitHeight: column.implicitHeight + 2 * Space.page
    color: SD2.bg
    radius: Radius.l

    Accessible.role: Accessible.Dialog
    Accessible.name: model.texts.title
    Accessible.description: model.texts.subtitle

    ChangePasswordSheetModel {
        id: model
        engine: root.engine
        onFinished: root.dismissed()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Space.page
        spacing: Space.xl

        ColumnLayout {
            spacing: Space.xs
            Layout.fillWidth: true
            Text {
                text: model.texts.title
                textFormat: Text.PlainText
                font: SD2Font.head(24)
                color: SD2.text
            }
            Text {
                Layout.fillWidth: true
                text: model.texts.subtitle
                textFormat: Text.PlainText
                font: SD2Font.body(15, SD2Font.Regular)
                color: SD2.text2
                wrapMode: Text.Wrap
            }
        }
        SD2SecureField {
            objectName: "current"
            Layout.fillWidth: true
            label: model.texts.currentLabel
            onTextChanged: model.current = text
            Component.onCompleted: input.forceActiveFocus()
        }
        SD2SecureField {
            objectName: "newPass"
            Layout.fillWidth: true
            label: model.texts.newLabel
            onTextChanged: model.newPass = text
        }
        SD2SecureField {
            objectName: "confirm"
            Layout.fillWidth: true
            label: model.texts.confirmLabel
            onTextChanged: model.confirm = text
        }
        Text {
            objectName: "mismatch"
            visible: model.showsMismatch
            text: model.texts.mismatchText
            textFormat: Text.PlainText
            font: SD2Font.body(14, SD2Font.Regular)
            color: SD2.text
        }
        RowLayout {
            Layout.fillWidth: true
            SD2Button {
                objectName: "cancelButton"
                text: model.texts.cancelTitle
                kind: SD2ButtonKind.Secondary
                onClicked: root.dismissed()
            }
            Item { Layout.fillWidth: true }
            SD2Button {
                objectName: "submitButton"
                text: model.texts.submitTitle
                kind: SD2ButtonKind.Primary
                enabled: model.canSubmit
                opacity: enabled ? (down ? SD2.pressedOpacity : 1) : SD2.disabledOpacity
                onClicked: model.submit()
            }
        }
    }
}
