import QtQuick
import QtQuick.Layouts
import Steward

// The first-run wizard: welcome, terms, the choice of accountability mode,
// then the partner's password or an account, the steward's e-mail and the
// categories, and the install. The window shows it until protection is
// installed; then the main window takes its place by itself. Each step is
// built anew when it is shown; what was typed lives in the presenter.
Rectangle {
    id: root
    property Engine engine
    property AccountStore accounts
    readonly property alias presenter: presenter
    readonly property alias stepItem: stepLoader.item
    // The room around every step.
    readonly property real framePadding: 32

    color: SD2.bg

    OnboardingViewPresenter {
        id: presenter
        engine: root.engine
        accounts: root.accounts
    }

    Item {
        id: content
        objectName: "onboarding.content"
        anchors.fill: parent
        anchors.margins: root.framePadding
        // While the engine works nothing under the overlay can be pressed,
        // by pointer or by key.
        enabled: !presenter.busy

        // Each step is its own file, made afresh whenever it is shown.
        Loader {
            id: stepLoader
            objectName: "onboarding.step"
            anchors.fill: parent
            focus: true
            Component.onCompleted: show()

            function show() {
                if (presenter.step === OnboardingViewPresenter.Terms) {
                    setSource("TermsStep.qml", { objectName: "onboarding.terms" })
                    return
                }
                setSource(stepFile(presenter.step), { wizard: presenter })
            }
            function stepFile(step: int): string {
                switch (step) {
                case OnboardingViewPresenter.ChooseMode: return "ModeStep.qml"
                case OnboardingViewPresenter.Partner: return "PartnerStep.qml"
                case OnboardingViewPresenter.Account: return "AccountStep.qml"
                case OnboardingViewPresenter.PartnerEmail: return "EmailStep.qml"
                case OnboardingViewPresenter.Settings: return "CategoriesStep.qml"
                default: return "WelcomeStep.qml"
                }
            }
        }
        Connections {
            target: presenter
            function onStepChanged() { stepLoader.show() }
        }
        // The terms page is a view of its own; its two buttons move the presenter.
        Connections {
            target: stepLoader.item as TermsStep
            function onBack() { presenter.termsBack() }
            function onAgree() { presenter.termsAgreed() }
        }
    }

    InstallingOverlay {
        objectName: "onboarding.overlay"
        anchors.fill: parent
        visible: presenter.busy
        title: presenter.texts.overlayTitle
        text: presenter.texts.overlayText
    }
}
