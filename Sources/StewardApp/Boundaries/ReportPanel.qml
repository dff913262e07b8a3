import QtQuick
import QtQuick.Layouts
import Steward

// "Site blocked by mistake?": a site and an optional note for the steward, dropped into the
// protection service's inbox; then a confirmation naming the domain that was reported.
SD3Panel {
    id: root
    property Engine engine

    readonly property alias presenter: presenter

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: presenter.texts.title
    sub: presenter.texts.sub

    ReportPanelPresenter {
        id: presenter
        engine: root.engine
    }

    // Sending takes the form away with the button that sent it: the focus goes to "Done".
    FocusKeeper {
        area: root
        target: presenter.form === ReportPanelPresenter.Sent ? doneButton : null
    }

    ColumnLayout {
        width: parent.width
        spacing: Space.l

        SD3Text {
            objectName: "inviteFirst"
            visible: presenter.form === ReportPanelPresenter.Invite
            text: presenter.texts.inviteFirst
            style: SD3Type.Callout
            color: SD3.text2
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }

        SD3Text {
            objectName: "sentText"
            visible: presenter.form === ReportPanelPresenter.Sent
            announced: true
            text: presenter.sentText
            style: SD3Type.Body
            color: SD3.text2
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        SD3Button {
            id: doneButton
            objectName: "doneButton"
            visible: presenter.form === ReportPanelPresenter.Sent
            label: presenter.texts.doneTitle
            kind: SD3ButtonKind.Primary
            full: true
            onClicked: root.close()
        }

        ColumnLayout {
            visible: presenter.form === ReportPanelPresenter.Fill
            Layout.fillWidth: true
            spacing: Space.xs
            SD3TextField {
                id: site
                objectName: "reportSiteField"
                Layout.fillWidth: true
                label: presenter.texts.title
                placeholder: presenter.texts.sitePlaceholder
                input.onTextEdited: presenter.siteEdited()
            }
            // Why the typed text was not reported; it stays in the field above.
            SD3Text {
                objectName: "reportSiteMessage"
                visible: text.length > 0
                announced: true
                Layout.fillWidth: true
                text: presenter.siteMessage
                style: SD3Type.Callout
                color: SD3.danger
                wrapMode: Text.Wrap
            }
        }
        SD3TextField {
            id: note
            objectName: "reportNoteField"
            visible: presenter.form === ReportPanelPresenter.Fill
            Layout.fillWidth: true
            placeholder: presenter.texts.notePlaceholder
        }
        SD3Button {
            objectName: "sendReportButton"
            visible: presenter.form === ReportPanelPresenter.Fill
            label: presenter.texts.sendTitle
            kind: SD3ButtonKind.Primary
            full: true
            disabled: !presenter.canSend(site.text)
            onClicked: {
                if (presenter.send(site.text, note.text)) {
                    site.text = ""
                    note.text = ""
                }
            }
        }
    }
}
