import QtQuick
import QtQuick.Layouts
import Steward

// "Ask your steward": a pause or a removal, with an optional reason the steward will see.
// It closes once the engine's request has returned, whatever came of it.
SD3Panel {
    id: root
    property Engine engine
    property bool hasSteward: false

    readonly property alias model: model

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: model.texts.title
    sub: model.texts.sub

    AskPanelPresenter {
        id: model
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
            placeholder: model.texts.reasonPlaceholder
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Space.s
            SD3Button {
                objectName: "askPauseButton"
                label: model.texts.pauseTitle
                systemImage: "pause.circle"
                kind: SD3ButtonKind.Secondary
                full: true
                disabled: !model.buttonsEnabled
                onClicked: model.askToPause(reason.text)
            }
            SD3Button {
                objectName: "askRemoveButton"
                label: model.texts.removeTitle
                systemImage: "trash"
                kind: SD3ButtonKind.Secondary
                full: true
                disabled: !model.buttonsEnabled
                onClicked: model.askToRemove(reason.text)
            }
        }

        Text {
            Layout.fillWidth: true
            text: model.texts.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: SD3Type.face(SD3Type.Caption)
            color: SD3.text2
        }
    }
}
