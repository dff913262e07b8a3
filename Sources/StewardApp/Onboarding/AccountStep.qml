import QtQuick
import QtQuick.Layouts
import Steward

// The account the circle is reached with: the sign-in form without its own
// button, and the step's buttons under it.
ColumnLayout {
    id: root
    objectName: "onboarding.account"
    required property OnboardingViewPresenter wizard

    spacing: 0
    SignInView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        form: root.wizard.signInForm
        accounts: root.wizard.accounts
        showsSubmitButton: false
    }
    ButtonRow {
        name: "onboarding.account"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 380
        Layout.topMargin: 0
        Layout.bottomMargin: 20
        backTitle: root.wizard.texts.backTitle
        primaryTitle: root.wizard.accountPrimaryTitle
        primaryEnabled: root.wizard.accountPrimaryEnabled
        onBackClicked: root.wizard.accountBack()
        onPrimaryClicked: root.wizard.accountPrimary()
    }
}
