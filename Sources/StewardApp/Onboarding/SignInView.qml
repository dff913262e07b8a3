import QtQuick
import QtQuick.Layouts
import Steward

// The sign-in and account-creation form: the mark, a heading by mode, the
// fields, the account store's warning and error, an optional submit button,
// the switch between the two forms and the note that protection is not
// touched. The host owns the form; this view only edits it.
ColumnLayout {
    id: root
    property SignInForm form
    property AccountStore accounts
    property bool showsSubmitButton: false
    readonly property alias presenter: presenter

    spacing: 0

    SignInViewPresenter {
        id: presenter
        form: root.form
        accounts: root.accounts
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 12
    }

    StewardMarkIntro {
        Layout.alignment: Qt.AlignHCenter
        progress: 1
        size: 72
        travel: 170
        spread: 2
        reservesTravelRoom: false
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 10
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        spacing: 6
        Text {
            objectName: "signIn.title"
            Layout.alignment: Qt.AlignHCenter
            text: presenter.title
            textFormat: Text.PlainText
            font: SD2Font.head(24)
            color: SD2.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            text: presenter.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: SD2Font.body(14, SD2Font.Regular)
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(metrics.lineSpacing + 2)
            color: SD2.text2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            FontMetrics {
                id: metrics
                font: SD2Font.body(14, SD2Font.Regular)
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 18
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 380
        spacing: 9

        LabeledField {
            objectName: "signIn.name"
            visible: presenter.showsName
            label: presenter.texts.nameLabel
            prompt: presenter.texts.namePrompt
            text: root.form ? root.form.displayName : ""
            onEdited: text => root.form.displayName = text
        }
        LabeledField {
            objectName: "signIn.email"
            label: presenter.texts.emailLabel
            prompt: presenter.texts.emailPrompt
            text: root.form ? root.form.email : ""
            onEdited: text => root.form.email = text
        }
        LabeledField {
            objectName: "signIn.password"
            secure: true
            label: presenter.texts.passwordLabel
            prompt: presenter.passwordPrompt
            text: root.form ? root.form.password : ""
            onEdited: text => root.form.password = text
        }
        StatusLine {
            objectName: "signIn.warning"
            visible: presenter.warning.length > 0
            symbol: "exclamationmark.triangle.fill"
            symbolAtTop: true
            text: presenter.warning
            color: SD2.attention
        }
        StatusLine {
            objectName: "signIn.error"
            visible: presenter.error.length > 0
            symbol: "exclamationmark.circle.fill"
            text: presenter.error
            color: SD2.danger
        }
        SD2Button {
            objectName: "signIn.submit"
            visible: root.showsSubmitButton
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 2
            text: presenter.submitTitle
            kind: SD2ButtonKind.Primary
            enabled: presenter.canSubmit
            opacity: enabled ? (down ? SD2.pressedOpacity : 1) : 0.55
            onClicked: presenter.submit()
        }
        SD2Button {
            objectName: "signIn.switch"
            Layout.alignment: Qt.AlignHCenter
            text: presenter.switchTitle
            kind: SD2ButtonKind.Plain
            small: true
            onClicked: presenter.switchMode()
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 380
            Layout.topMargin: 4
            spacing: 7
            SymbolIcon {
                name: "lock.shield"
                size: 12
                weight: Font.DemiBold
                color: SD2.text2
            }
            Text {
                Layout.fillWidth: true
                Layout.maximumWidth: 350
                text: presenter.texts.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SD2Font.body(12, SD2Font.Regular)
                color: SD2.text2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 12
    }
}
