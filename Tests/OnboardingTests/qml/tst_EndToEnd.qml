import QtQuick
import QtTest
import Steward

// The whole wizard with real clicks and keys in the window's root view,
// ending with the protection service installed by its own scripts in a
// sandbox root, the window showing the management view by itself, the
// steward enrolled with the development backend and, when signed in, this
// machine in the owner's circle. Nothing typed reaches any log.
TestCase {
    id: testCase
    name: "EndToEnd"
    width: 900
    height: 760
    visible: true
    when: windowShown

    Component {
        id: rootComponent
        RootView {
            width: testCase.width
            height: testCase.height
        }
    }
    WizardDriver { id: driver; test: testCase }
    SignalSpy { id: circleRead; target: rig; signalName: "circleRead" }

    property Item root

    function open() {
        rig.reset("real")
        root = createTemporaryObject(rootComponent, testCase, {
            engine: rig.engine, accounts: rig.accounts, circle: rig.circle, updater: rig.updater })
        verify(root !== null)
        const view = findChild(root, "onboarding")
        verify(view !== null, "the window does not open on the wizard")
        driver.view = view
        return view
    }

    function agreeToTerms() {
        driver.click("onboarding.welcome.start")
        driver.expectStep("terms")
        driver.click("terms.agree")
        driver.click("terms.continue")
        driver.expectStep("chooseMode")
    }

    function chooseCategoriesAndInstall(installTitle) {
        driver.expectStep("settings")
        driver.click("onboarding.settings.gambling")
        const install = driver.find("onboarding.settings.primary")
        compare(install.text, installTitle)
        mouseClick(install)
        tryVerify(() => rig.engine.installed, 60000, "protection was not installed")
        // The window changes to the management view by itself.
        tryVerify(() => findChild(root, "rail") !== null, 5000, "the management view did not come")
        verify(findChild(root, "onboarding") === null)
        tryVerify(() => !rig.engine.busy, 60000)
    }

    function expectNothingTypedInLogs(texts) {
        for (const text of texts) {
            const hits = rig.logsMentioning(text)
            compare(hits.length, 0, "a log holds what was typed: " + hits.join(" | "))
        }
    }

    function test_partnerMode() {
        const view = open()
        const password = "Gr\u00e9en tea 42"
        const steward = rig.freshAddress("sam")
        agreeToTerms()

        driver.click("onboarding.mode.partner.head")
        driver.click("onboarding.mode.primary")
        driver.expectStep("partner")
        driver.type("onboarding.partner.password", password)
        driver.type("onboarding.partner.confirm", password)
        const stepper = driver.find("onboarding.partner.hours")
        stepper.forceActiveFocus()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        driver.click("onboarding.partner.primary")

        driver.expectStep("partnerEmail")
        driver.type("onboarding.email.address", "  " + steward)
        driver.click("onboarding.email.primary")
        chooseCategoriesAndInstall("Install")

        compare(rig.engine.lastError, "")
        compare(rig.modeFile(), "partner")
        verify(rig.partnerPasswordIs(password), "the service holds another password")
        compare(rig.stateText("delay.hours").trim(), "46")
        compare(rig.engine.categories, ["adult", "gambling"])
        verify(!rig.passwordFilesLeft())
        // The steward receives this machine's alerts, through the backend.
        tryVerify(() => rig.engine.relay.partners !== undefined
                        && rig.engine.relay.partners.indexOf(steward) >= 0, 30000)
        verify(rig.stateText("relay.conf").indexOf("backend_url") >= 0)
        expectNothingTypedInLogs([password, steward])
    }

    function test_stewardModeWithANewAccount() {
        const view = open()
        const accountPassword = "correct horse battery"
        const me = rig.freshAddress("jordan")
        const steward = rig.freshAddress("sam")
        agreeToTerms()

        driver.click("onboarding.mode.keeper.head")
        driver.click("onboarding.mode.primary")
        driver.expectStep("account")
        driver.type("signIn.name", "Jordan Lee")
        driver.type("signIn.email", me)
        driver.type("signIn.password", accountPassword)
        const primary = driver.find("onboarding.account.primary")
        compare(primary.text, "Create account & continue")
        mouseClick(primary)
        driver.expectStep("partnerEmail")
        verify(rig.accounts.signedIn)

        driver.type("onboarding.email.address", steward)
        keyClick(Qt.Key_Tab)
        driver.click("onboarding.email.primary")
        chooseCategoriesAndInstall("Start protecting")

        compare(rig.modeFile(), "keeper")
        verify(rig.engine.awaitingStewardPassword)

        // The enrolment and the claim carry on after the install; once the
        // service has linked the machine, it shows in the owner's circle.
        tryVerify(() => rig.stateText("claim.state") !== "", 60000, "the machine was never claimed")
        tryVerify(() => !rig.engine.busy, 30000)
        rig.readCircle()
        circleRead.wait(10000)
        const labels = circleRead.signalArguments[0][0]
        verify(labels.indexOf("Jordan's ThinkPad X1") >= 0, "the owner's circle shows " + labels)
        compare(rig.engine.lastError, "")
        expectNothingTypedInLogs([accountPassword, me, steward])
    }
}
