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

    // The form's own measures.
    readonly property real markSize: 72
    readonly property real formWidth: 380
    readonly property real formSpacing: 9
    readonly property real noteGap: 7
    readonly property real noteWidth: 350

    spacing: 0

    SignInViewPresenter {
        id: presenter
        form: root.form
        accounts: root.accounts
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: Space.m
    }

    StewardMarkIntro {
        Layout.alignment: Qt.AlignHCenter
        progress: 1
        size: root.markSize
        reservesTravelRoom: false
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: Space.s
        Layout.fillWidth: true
        Layout.maximumWidth: Size.paragraphWidth
        spacing: Space.xs
        Text {
            objectName: "signIn.title"
            Layout.alignment: Qt.AlignHCenter
            text: presenter.title
            textFormat: Text.PlainText
            font: SD2Font.font(SD2Font.Title)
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
            font: SD3Type.face(SD3Type.Caption)
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(metrics.lineSpacing + Space.hair)
            color: SD2.text2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            FontMetrics {
                id: metrics
                font: SD3Type.face(SD3Type.Caption)
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: Space.xxl
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: root.formWidth
        spacing: root.formSpacing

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
            Layout.topMargin: Space.hair
            text: presenter.submitTitle
            kind: SD2ButtonKind.Primary
            enabled: presenter.canSubmit
            opacity: enabled ? (down ? SD2.pressedOpacity : 1) : SD2.disabledOpacity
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
            Layout.maximumWidth: root.formWidth
            Layout.topMargin: Space.xxs
            spacing: root.noteGap
            SymbolIcon {
                name: "lock.shield"
                size: Size.captionSymbol
                weight: Font.DemiBold
                color: SD2.text2
            }
            Text {
                Layout.fillWidth: true
                Layout.maximumWidth: root.noteWidth
                text: presenter.texts.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: SD3Type.face(SD3Type.Fineprint)
                color: SD2.text2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: Space.m
    }
}
