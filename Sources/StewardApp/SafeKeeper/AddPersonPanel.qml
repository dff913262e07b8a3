import QtQuick
import QtQuick.Layouts
import Steward

// "Add someone to your circle": a circle member or another steward, by one address. It
// closes once the invitation has returned, whatever came of it; an address it refuses
// leaves the panel open with the text as typed.
SD3Panel {
    id: root
    property Engine engine
    // This machine's label, sent with the invitation.
    property string deviceLabel

    readonly property alias presenter: presenter

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: presenter.texts.title
    sub: presenter.sub

    function invite() {
        presenter.invite(email.text, root.deviceLabel)
    }

    AddPersonPanelPresenter {
        id: presenter
        engine: root.engine
        onFinished: {
            email.text = ""
            root.close()
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Space.xxl

        SD3PillTabs {
            objectName: "roleTabs"
            items: presenter.roles
            selection: presenter.role
            onActivated: value => presenter.role = value
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Space.s
            SD3TextField {
                id: email
                objectName: "emailField"
                Layout.fillWidth: true
                label: presenter.texts.emailLabel
                placeholder: presenter.texts.emailPlaceholder
                onSubmitted: root.invite()
            }
            SD3Button {
                objectName: "inviteButton"
                label: presenter.texts.inviteTitle
                kind: SD3ButtonKind.Primary
                disabled: !presenter.canInvite(email.text)
                onClicked: root.invite()
            }
        }
    }
}
