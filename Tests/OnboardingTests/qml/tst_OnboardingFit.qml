import QtQuick
import QtTest
import Steward
import StewardTest

// The wizard in the smallest window the app allows: on every step, every
// control reached by Tab shows whole inside the window and inside every area
// that clips it.
TestCase {
    id: testCase
    name: "OnboardingFit"
    width: WindowSize.minimumWidth
    height: WindowSize.minimumHeight
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        OnboardingView {
            width: testCase.width
            height: testCase.height
        }
    }
    WizardDriver { id: driver; test: testCase }
    TabWalker { id: walker; test: testCase }

    function open() {
        rig.reset("recorded", false)
        const view = createTemporaryObject(viewComponent, testCase,
                                           { engine: rig.engine, accounts: rig.accounts })
        verify(view !== null)
        driver.view = view
        return view
    }

    function check(view, step, wanted) {
        driver.expectStep(step)
        waitForRendering(view)
        walker.reaches(view, step, wanted || [])
    }

    function test_everyStepShowsEveryControl() {
        const view = open()
        check(view, "welcome")
        driver.click("onboarding.welcome.start")
        check(view, "terms")
        driver.click("terms.agree")
        driver.click("terms.continue")
        check(view, "chooseMode")
        driver.click("onboarding.mode.keeper.head")
        driver.click("onboarding.mode.primary")
        check(view, "account", ["Already have an account? Sign in"])
        driver.click("onboarding.account.back")
        driver.expectStep("chooseMode")
        driver.click("onboarding.mode.partner.head")
        driver.click("onboarding.mode.primary")
        check(view, "partner")
        driver.type("onboarding.partner.password", "open sesame")
        driver.type("onboarding.partner.confirm", "open sesame")
        driver.click("onboarding.partner.primary")
        check(view, "partnerEmail")
        driver.type("onboarding.email.address", "sam@example.org")
        driver.click("onboarding.email.primary")
        check(view, "settings")
    }
}
