import QtQuick
import QtQuick.Layouts
import Steward

// The account the circle is reached with: the sign-in form without its own
// button, and the step's buttons under it.
ColumnLayout {
    id: root
    objectName: "onboarding.account"
    required property OnboardingViewPresenter wizard
    readonly property real buttonsBottomPadding: Space.xxxl

    spacing: 0
    SignInView {
        id: signIn
        Layout.fillWidth: true
        Layout.fillHeight: true
        form: root.wizard.signInForm
        accounts: root.wizard.accounts
        showsSubmitButton: false
    }
    ButtonRow {
        name: "onboarding.account"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: signIn.formWidth
        Layout.topMargin: 0
        Layout.bottomMargin: root.buttonsBottomPadding
        backTitle: root.wizard.texts.backTitle
        primaryTitle: root.wizard.accountPrimaryTitle
        primaryEnabled: root.wizard.accountPrimaryEnabled
        onBackClicked: root.wizard.accountBack()
        onPrimaryClicked: root.wizard.accountPrimary()
    }
}
