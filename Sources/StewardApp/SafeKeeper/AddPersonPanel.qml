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

    readonly property alias model: model

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: model.texts.title
    sub: model.sub

    function invite() {
        model.invite(email.text, root.deviceLabel)
    }

    AddPersonPanelPresenter {
        id: model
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
            items: model.roles
            selection: model.role
            onActivated: value => model.role = value
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Space.s
            SD3TextField {
                id: email
                objectName: "emailField"
                Layout.fillWidth: true
                placeholder: model.texts.emailPlaceholder
                onSubmitted: root.invite()
            }
            SD3Button {
                objectName: "inviteButton"
                label: model.texts.inviteTitle
                kind: SD3ButtonKind.Primary
                disabled: !model.canInvite(email.text)
                onClicked: root.invite()
            }
        }
    }
}
