import QtQuick
import QtQuick.Layouts
import Steward

// The steward's password starts the removal waiting period here. It closes
// when the engine has tried, whatever the outcome; a refusal shows in the
// window's error banner.
Rectangle {
    id: root
    required property Engine engine
    signal dismissed()
    readonly property alias presenter: presenter

    implicitWidth: Size.sheetWidth
    implicitHeight: column.implicitHeight + 2 * Space.page
    color: SD2.bg
    radius: Radius.l

    Accessible.role: Accessible.Dialog
    Accessible.name: presenter.texts.title
    Accessible.description: presenter.texts.subtitle

    UnlockSheetModel {
        id: presenter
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
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: presenter.texts.title
                textFormat: Text.PlainText
                font: SD2Font.font(SD2Font.Title)
                color: SD2.text
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: presenter.texts.subtitle
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Callout)
                color: SD2.text2
                wrapMode: Text.Wrap
            }
        }
        SD2SecureField {
            objectName: "password"
            Layout.fillWidth: true
            label: presenter.texts.passwordLabel
            onTextChanged: presenter.password = text
            Component.onCompleted: input.forceActiveFocus()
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
                opacity: enabled ? (down ? SD2.pressedOpacity : 1) : SD2.disabledOpacity
                onClicked: presenter.submit()
            }
        }
    }
}
