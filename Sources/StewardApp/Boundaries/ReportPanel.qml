import QtQuick
import QtQuick.Layouts
import Steward

// "Site blocked by mistake?": a site and an optional note for the steward, dropped into the
// protection service's inbox; then a confirmation naming the domain that was reported.
SD3Panel {
    id: root
    property Engine engine

    readonly property alias model: model

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: model.texts.title
    sub: model.texts.sub

    ReportPanelPresenter {
        id: model
        engine: root.engine
    }

    ColumnLayout {
        width: parent.width
        spacing: Space.l

        SD3Text {
            objectName: "inviteFirst"
            visible: model.form === ReportPanelPresenter.Invite
            text: model.texts.inviteFirst
            style: SD3Type.Callout
            color: SD3.text2
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }

        SD3Text {
            objectName: "sentText"
            visible: model.form === ReportPanelPresenter.Sent
            text: model.sentText
            style: SD3Type.Body
            color: SD3.text2
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        SD3Button {
            objectName: "doneButton"
            visible: model.form === ReportPanelPresenter.Sent
            label: model.texts.doneTitle
            kind: SD3ButtonKind.Primary
            full: true
            onClicked: root.close()
        }

        SD3TextField {
            id: site
            objectName: "reportSiteField"
            visible: model.form === ReportPanelPresenter.Fill
            Layout.fillWidth: true
            placeholder: model.texts.sitePlaceholder
        }
        SD3TextField {
            id: note
            objectName: "reportNoteField"
            visible: model.form === ReportPanelPresenter.Fill
            Layout.fillWidth: true
            placeholder: model.texts.notePlaceholder
        }
        SD3Button {
            objectName: "sendReportButton"
            visible: model.form === ReportPanelPresenter.Fill
            label: model.texts.sendTitle
            kind: SD3ButtonKind.Primary
            full: true
            disabled: !model.canSend(site.text)
            onClicked: {
                if (model.send(site.text, note.text)) {
                    site.text = ""
                    note.text = ""
                }
            }
        }
    }
}
