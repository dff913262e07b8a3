import QtQuick
import QtTest
import Steward

// The wizard's screens against an engine and an account store whose
// commands and requests the tests answer.
TestCase {
    id: testCase
    name: "Onboarding"
    width: 900
    height: 760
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

    function open(signedIn) {
        rig.reset("recorded", signedIn === true)
        const view = createTemporaryObject(viewComponent, testCase,
                                           { engine: rig.engine, accounts: rig.accounts })
        verify(view !== null)
        driver.view = view
        return view
    }

    function toMode() {
        driver.click("onboarding.welcome.start")
        driver.expectStep("terms")
        driver.click("terms.agree")
        driver.click("terms.continue")
        driver.expectStep("chooseMode")
    }

    function toPartnerStep() {
        toMode()
        driver.click("onboarding.mode.partner.head")
        driver.click("onboarding.mode.primary")
        driver.expectStep("partner")
    }

    function toSettings() {
        toPartnerStep()
        driver.type("onboarding.partner.password", "open sesame")
        driver.type("onboarding.partner.confirm", "open sesame")
        driver.click("onboarding.partner.primary")
        driver.expectStep("partnerEmail")
        driver.type("onboarding.email.address", "sam@example.org")
        driver.click("onboarding.email.primary")
        driver.expectStep("settings")
    }

    function test_termsAreAgreedOnceAndRemembered() {
        const view = open()
        compare(rig.termsVersion(), "")
        driver.click("onboarding.welcome.start")
        driver.expectStep("terms")
        const agree = driver.waitFor("terms.continue")
        verify(!agree.enabled)
        compare(agree.opacity, 0.55)
        compare(driver.find("terms.agreeSymbol").name, "square")
        mouseClick(agree)
        compare(driver.step(), "terms")

        driver.click("terms.agree")
        compare(driver.find("terms.agreeSymbol").name, "checkmark.square.fill")
        verify(agree.enabled)
        compare(agree.opacity, 1)
        compare(driver.find("terms.agree").checked, true)
        // "Back" stores nothing, even with the box ticked.
        driver.click("terms.back")
        driver.expectStep("welcome")
        compare(rig.termsVersion(), "")

        driver.click("onboarding.welcome.start")
        compare(driver.waitFor("terms.agreeSymbol").name, "square")
        driver.click("terms.agree")
        driver.click("terms.continue")
        driver.expectStep("chooseMode")
        compare(rig.termsVersion(), "2026-10-22")
        // Back from the next page: the box is ticked now.
        driver.click("onboarding.mode.back")
        driver.expectStep("terms")
        compare(driver.waitFor("terms.agreeSymbol").name, "checkmark.square.fill")
        verify(driver.find("terms.continue").enabled)
    }

    function test_anEarlierVersionAsksAgain() {
        rig.reset("recorded")
        rig.setTermsVersion("2026-01-01")
        const view = createTemporaryObject(viewComponent, testCase,
                                           { engine: rig.engine, accounts: rig.accounts })
        driver.view = view
        driver.click("onboarding.welcome.start")
        compare(driver.waitFor("terms.agreeSymbol").name, "square")
        verify(!driver.find("terms.continue").enabled)
    }

    function test_legalPagesOpenInTheBrowser() {
        open()
        driver.click("onboarding.welcome.start")
        driver.click("terms.termsLink")
        driver.click("terms.privacyLink")
        const opened = rig.openedUrls()
        compare(opened.length, 2)
        verify(opened[0].endsWith("/terms"), opened[0])
        verify(opened[1].endsWith("/privacy"), opened[1])
    }

    function test_modeCards() {
        open()
        toMode()
        const next = driver.find("onboarding.mode.primary")
        verify(!next.enabled)
        compare(next.opacity, 0.55)
        mouseClick(next)
        compare(driver.step(), "chooseMode")

        const partnerChevron = driver.find("onboarding.mode.partner.chevron")
        compare(partnerChevron.Accessible.name, "Show details for One steward")
        verify(!driver.find("onboarding.mode.partner.detail").visible)

        driver.click("onboarding.mode.partner.head")
        verify(driver.find("onboarding.mode.partner.detail").visible)
        compare(partnerChevron.Accessible.name, "Hide details for One steward")
        verify(next.enabled)

        // The other card takes the choice and the open list.
        driver.click("onboarding.mode.keeper.head")
        verify(!driver.find("onboarding.mode.partner.detail").visible)
        verify(driver.find("onboarding.mode.keeper.detail").visible)
        compare(view().presenter.modeCards.get(1).selected, true)

        // The chevron closes the list and keeps the choice.
        driver.click("onboarding.mode.keeper.chevron")
        verify(!driver.find("onboarding.mode.keeper.detail").visible)
        compare(view().presenter.modeCards.get(1).selected, true)

        // Keys: the focused card head is chosen with the space bar.
        driver.find("onboarding.mode.partner.head").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(view().presenter.modeCards.get(0).selected, true)
        // The next Tab stop is its chevron, ringed, and Return opens the list.
        keyClick(Qt.Key_Tab)
        compare(partnerChevron.Window.activeFocusItem, partnerChevron)
        verify(findChild(partnerChevron, "focusRing").visible)
        const detail = driver.find("onboarding.mode.partner.detail")
        const wasOpen = detail.visible
        keyClick(Qt.Key_Return)
        compare(detail.visible, !wasOpen)
        keyClick(Qt.Key_Return)
        compare(detail.visible, wasOpen)
        driver.click("onboarding.mode.primary")
        driver.expectStep("partner")
    }

    function view() { return driver.view }

    function test_aMismatchDoesNotMoveTheWaitingCard() {
        open()
        toPartnerStep()
        const card = driver.waitFor("onboarding.partner.waiting")
        const line = driver.find("onboarding.partner.mismatchText")
        const next = driver.find("onboarding.partner.primary")
        waitForRendering(driver.view)
        const y = card.mapToItem(null, 0, 0).y
        driver.type("onboarding.partner.password", "hunter2")
        verify(!line.visible)
        verify(!next.enabled)
        driver.type("onboarding.partner.confirm", "hunter3")
        verify(line.visible)
        compare(line.text, "Passwords don't match")
        waitForRendering(driver.view)
        compare(card.mapToItem(null, 0, 0).y, y)
        verify(!next.enabled)
        keyClick(Qt.Key_Backspace)
        keyClick("2")
        verify(!line.visible)
        verify(next.enabled)
        waitForRendering(driver.view)
        compare(card.mapToItem(null, 0, 0).y, y)
    }

    function test_waitingPeriodStepper() {
        open()
        toPartnerStep()
        const stepper = driver.waitFor("onboarding.partner.hours")
        const sentence = driver.find("onboarding.partner.waitingSentence")
        compare(stepper.value, 48)
        compare(sentence.text, "48 hours between them asking to turn protection off and being able to")
        mouseClick(stepper.down.indicator)
        compare(view().presenter.coolingOffHours, 47)
        stepper.forceActiveFocus()
        for (let i = 0; i < 50; ++i)
            keyClick(Qt.Key_Down)
        compare(view().presenter.coolingOffHours, 1)
        compare(sentence.text, "1 hour between them asking to turn protection off and being able to")
        keyClick(Qt.Key_Up)
        compare(sentence.text, "2 hours between them asking to turn protection off and being able to")
        for (let j = 0; j < 200; ++j)
            keyClick(Qt.Key_Up)
        compare(view().presenter.coolingOffHours, 168)
        compare(stepper.Accessible.name, "Waiting period in hours")
        // One Tab stop: the next Tab goes on to "Back", and Shift+Tab comes back.
        const back = driver.find("onboarding.partner.back")
        keyClick(Qt.Key_Tab)
        compare(stepper.Window.activeFocusItem, back)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        compare(stepper.Window.activeFocusItem, stepper)
    }

    function test_emailStepByMode() {
        open()
        toSettings()
        driver.click("onboarding.settings.back")
        driver.expectStep("partnerEmail")
        compare(driver.waitFor("title").text, "Where do updates go?")
        verify(!driver.find("onboarding.email.note").visible)
        // A domain without a dot keeps "Continue" off.
        const field = driver.type("onboarding.email.address", "")
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of "sam@example")
            keyClick(ch)
        verify(!driver.find("onboarding.email.primary").enabled)
        driver.click("onboarding.email.back")
        driver.expectStep("partner")
    }

    function test_categories() {
        open()
        toSettings()
        const adult = driver.waitFor("onboarding.settings.adult")
        const social = driver.find("onboarding.settings.social")
        verify(adult.on)
        compare(adult.Accessible.name, "Adult content, Always on")
        mouseClick(adult)
        verify(adult.on)
        verify(!social.on)
        mouseClick(social)
        verify(social.on)
        social.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(!social.on)
        compare(driver.find("onboarding.settings.primary").text, "Install")
    }

    function test_theOverlayBlocksClicksAndKeys() {
        open()
        toSettings()
        const install = driver.waitFor("onboarding.settings.primary")
        mouseClick(install)
        compare(rig.adminCalls(), 1)
        verify(rig.adminCommand(0).startsWith("install "))
        const overlay = driver.find("onboarding.overlay")
        verify(overlay.visible)
        // Neither a click on the button under it nor a key reaches it.
        mouseClick(install)
        install.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        mouseClick(driver.find("onboarding.settings.back"))
        compare(rig.adminCalls(), 1)
        compare(driver.step(), "settings")

        // The installer fails: the error shows and the button works again.
        rig.answerAdmin(false, "The installer stopped: the lists could not be read.")
        verify(!overlay.visible)
        const error = driver.find("onboarding.settings.error")
        verify(error.visible)
        compare(error.text, "The installer stopped: the lists could not be read.")
        verify(install.enabled)
        compare(install.text, "Install")
        mouseClick(install)
        compare(rig.adminCalls(), 2)
        verify(overlay.visible)
        rig.answerAdmin(true, "", true)
        tryVerify(() => rig.engine.installed)
    }

    function test_returnInTheSignInFormSendsNothing() {
        open()
        toMode()
        driver.click("onboarding.mode.keeper.head")
        driver.click("onboarding.mode.primary")
        driver.expectStep("account")
        compare(driver.waitFor("signIn.title").text, "Create your account")
        const primary = driver.find("onboarding.account.primary")
        compare(primary.text, "Create account & continue")
        verify(!driver.find("signIn.submit").visible)
        // "Back" and the long primary label share the row equally; the label wraps.
        const back = driver.find("onboarding.account.back")
        tryVerify(() => back.width > 0 && Math.abs(back.width - primary.width) < 1, 2000,
                  back.width + " and " + primary.width)
        verify(primary.contentItem.lineCount <= 2)
        verify(primary.contentItem.width <= primary.width)
        driver.type("signIn.name", "Jordan Lee")
        keyClick(Qt.Key_Return)
        driver.type("signIn.email", "jordan@example.org")
        keyClick(Qt.Key_Return)
        driver.type("signIn.password", "1234567")
        verify(!primary.enabled)
        keyClick("8")
        verify(primary.enabled)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(rig.requests(), 0)

        // The switch keeps what was typed and changes the words.
        driver.click("signIn.switch")
        compare(driver.find("signIn.title").text, "Sign in to your circle")
        verify(!driver.find("signIn.name").visible)
        compare(primary.text, "Sign in & continue")
        driver.click("signIn.switch")
        compare(driver.find("signIn.name").input.text, "Jordan Lee")

        mouseClick(primary)
        compare(rig.requests(), 1)
        compare(rig.nextPath(), "/auth/v1/signup")
        compare(primary.text, "Working\u2026")
        rig.answer(400, { error_description: "User already registered" })
        compare(driver.step(), "account")
        verify(driver.find("signIn.error").visible)
        mouseClick(primary)
        rig.answer(200, rig.authReply())
        driver.expectStep("partnerEmail")
        compare(driver.waitFor("title").text, "Who is your steward?")
        verify(driver.find("onboarding.email.note").visible)
        driver.click("onboarding.email.back")
        driver.expectStep("account")
    }

    function test_aRestoredSessionContinues() {
        open(true)
        rig.checkSession()
        toMode()
        driver.click("onboarding.mode.keeper.head")
        driver.click("onboarding.mode.primary")
        const primary = driver.waitFor("onboarding.account.primary")
        compare(primary.text, "Continue")
        verify(primary.enabled)
        mouseClick(primary)
        driver.expectStep("partnerEmail")
        compare(rig.requests(), 0)
    }
}
