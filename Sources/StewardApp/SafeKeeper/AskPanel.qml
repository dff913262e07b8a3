import QtQuick
import QtQuick.Layouts
import Steward

// "Ask your steward": a pause or a removal, with an optional reason the steward will see.
// It closes once the engine's request has returned, whatever came of it.
SD3Panel {
    id: root
    property Engine engine
    property bool hasSteward: false

    readonly property alias presenter: presenter

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: presenter.texts.title
    sub: presenter.texts.sub

    AskPanelPresenter {
        id: presenter
        engine: root.engine
        hasSteward: root.hasSteward
        onFinished: root.close()
    }

    ColumnLayout {
        width: parent.width
        spacing: Space.xxl

        SD3TextField {
            id: reason
            objectName: "reasonField"
            Layout.fillWidth: true
            placeholder: presenter.texts.reasonPlaceholder
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Space.s
            SD3Button {
                objectName: "askPauseButton"
                label: presenter.texts.pauseTitle
                systemImage: "pause.circle"
                kind: SD3ButtonKind.Secondary
                full: true
                disabled: !presenter.buttonsEnabled
                onClicked: presenter.askToPause(reason.text)
            }
            SD3Button {
                objectName: "askRemoveButton"
                label: presenter.texts.removeTitle
                systemImage: "trash"
                kind: SD3ButtonKind.Secondary
                full: true
                disabled: !presenter.buttonsEnabled
                onClicked: presenter.askToRemove(reason.text)
            }
        }

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: presenter.texts.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SD3Type.face(SD3Type.Caption)
            color: SD3.text2
        }
    }
}
