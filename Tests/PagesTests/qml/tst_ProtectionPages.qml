import QtQuick
import QtTest
import Steward

// Both protection pages end to end: real clicks and keys on the real views, the real
// engine, the real protection service's scripts in a sandbox root, the steward's side run
// as the steward would, and the real DNS daemon reading the sandbox's lists. The app's
// timers run on virtual time.
TestCase {
    id: testCase
    name: "ProtectionPages"
    width: 900
    height: 1600
    visible: true
    when: windowShown

    Component {
        id: safeKeeperComponent
        SafeKeeperV3View {
            id: safeKeeper
            anchors.fill: parent
            onEnroll: safeKeeper.inviteSteward()
            onNewPartnerEmailEdited: text => safeKeeper.newPartnerEmail = text
            onDeviceLabelEdited: text => safeKeeper.deviceLabel = text
        }
    }

    Component {
        id: boundariesComponent
        BoundariesV3View {
            id: boundaries
            anchors.fill: parent
            onAddSite: boundaries.addTypedSite()
            onNewSiteEdited: text => boundaries.newSite = text
        }
    }

    // The visible item under `root` that screen readers know by `name`.
    function named(root, name) {
        const kids = root ? root.children : []
        for (let i = 0; i < kids.length; ++i) {
            const k = kids[i]
            if (!k.visible)
                continue
            if (k.Accessible.name === name)
                return k
            const found = named(k, name)
            if (found)
                return found
        }
        return null
    }
    function control(root, name) {
        let found = null
        tryVerify(() => (found = named(root, name)) !== null, 5000, "no control named " + name)
        return found
    }
    function click(root, name) {
        const item = control(root, name)
        waitForRendering(item)
        mouseClick(item)
    }
    function type(root, name, text) {
        click(root, name)
        for (const c of text)
            keyClick(c)
    }
    function child(root, objectName) {
        const item = findChild(root, objectName)
        verify(item !== null, objectName)
        return item
    }
    function installed() {
        sandbox.reset()
        tryVerify(() => sandbox.ready, 120000, "the service installed")
        compare(sandbox.engine.lastError, "")
        verify(sandbox.engine.installed)
    }
    // An inbox request the service takes up in one watchdog round, then the app's
    // 3-second wait for it, on virtual time.
    function pickUp() {
        verify(sandbox.engine.busy)
        verify(sandbox.tick())
        sandbox.advance(3000)
        verify(!sandbox.engine.busy)
    }

    // Who a focused item is to a screen reader: its own name, or the name of the
    // control it is the inside of (a field's text input).
    function focusedName(item) {
        for (let i = item; i; i = i.parent) {
            if (i.Accessible.name)
                return i.Accessible.name
        }
        return ""
    }
    // Presses Tab until the control named `name` has the keyboard's focus.
    function tabTo(name) {
        for (let i = 0; i < 60; ++i) {
            keyClick(Qt.Key_Tab)
            const item = testCase.Window.activeFocusItem
            if (item && focusedName(item) === name)
                return item
        }
        fail("Tab never reached " + name)
    }

    // The same task by keyboard alone: Tab reaches every control on the way,
    // each shows the focus ring while focused, and Return, Enter or Space
    // presses it.
    function test_aPauseAskedWithTheKeyboardAlone() {
        installed()
        const page = createTemporaryObject(safeKeeperComponent, testCase,
                                           { engine: sandbox.engine })
        verify(page !== null)
        type(page, "steward@example.com", "sam.lee@example.com")
        click(page, "Invite")
        tryVerify(() => !sandbox.engine.busy && sandbox.engine.relay.partners.length === 1, 60000)
        waitForRendering(page)

        const ask = tabTo("Ask your steward")
        verify(child(ask, "focusRing").visible)
        keyClick(Qt.Key_Return)
        tryVerify(() => page.askSheet.opened)
        const sheet = page.askSheet.panelItem
        tabTo("Why are you asking? (optional, they'll see this)")
        for (const c of "by keys")
            keyClick(c)
        const button = tabTo("Ask to pause")
        verify(child(button, "focusRing").visible)
        keyClick(Qt.Key_Enter)
        compare(sandbox.lastInboxRequest(), "action=request-pause\nreason=by keys\n")
        pickUp()
        tryVerify(() => !page.askSheet.visible)
        verify(child(page, "pendingCard").visible)

        // Space presses a focused button too: withdrawing the request.
        const withdraw = tabTo("Withdraw the request")
        verify(child(withdraw, "focusRing").visible)
        keyClick(Qt.Key_Space)
        compare(sandbox.lastInboxRequest(), "action=cancel-request\n")
    }

    function test_aPauseAskedApprovedAndResumed() {
        installed()
        const page = createTemporaryObject(safeKeeperComponent, testCase,
                                           { engine: sandbox.engine })
        verify(page !== null)

        // No steward yet: only the invitation and the controls.
        verify(child(page, "inviteCard").visible)
        verify(!child(page, "circleList").visible)
        compare(named(page, "Ask your steward"), null)
        compare(named(page, "Invite").opacity < 1, true)

        type(page, "steward@example.com", "sam.lee@example.com")
        click(page, "Invite")
        tryVerify(() => !sandbox.engine.busy && sandbox.engine.relay.partners.length === 1, 60000)
        compare(sandbox.engine.lastError, "")
        compare(page.newPartnerEmail, "")
        tryVerify(() => child(page, "stewardCard").visible)
        compare(child(page, "stewardName").text, "Sam.lee")
        compare(child(page, "stewardStatus").text, "Waiting for them to confirm by email")
        verify(!child(page, "inviteCard").visible)

        // Ask for a pause, with a reason.
        click(page, "Ask your steward")
        tryVerify(() => page.askSheet.opened)
        const ask = page.askSheet.panelItem
        type(ask, "Why are you asking? (optional, they'll see this)", "a week away")
        click(ask, "Ask to pause")
        compare(sandbox.lastInboxRequest(), "action=request-pause\nreason=a week away\n")
        verify(control(ask, "Ask to remove").disabled)
        verify(page.askSheet.visible)
        pickUp()
        tryVerify(() => !page.askSheet.visible)

        const pending = child(page, "pendingCard")
        verify(pending.visible)
        compare(child(pending, "cardTitle").text, "Waiting for your steward")
        compare(child(pending, "cardDetail").text,
                "You asked them to pause protection. They'll get an email with a link.\n"
                + "\u201Ca week away\u201D")
        compare(named(page, "Ask your steward"), null)

        // The steward says yes; the page shows it on the next refresh.
        verify(sandbox.remote(["approve"]))
        verify(pending.visible)
        sandbox.catchUp()
        const paused = child(page, "pausedCard")
        tryVerify(() => paused.visible)
        verify(!pending.visible)
        compare(child(paused, "cardTitle").text, "Protection is paused")
        verify(child(paused, "cardDetail").text.startsWith(
                   "Your steward agreed to this. It switches itself back on in "),
               child(paused, "cardDetail").text)
        verify(sandbox.engine.isPaused)

        // Back on now.
        click(page, "Switch protection back on now")
        compare(sandbox.lastInboxRequest(), "action=resume\n")
        verify(control(page, "Switch protection back on now").disabled)
        pickUp()
        verify(!paused.visible)
        verify(!sandbox.engine.isPaused)
        verify(control(page, "Ask your steward") !== null)
    }

    function test_aRequestWithdrawnAndTheCircleInvited() {
        installed()
        const page = createTemporaryObject(safeKeeperComponent, testCase,
                                           { engine: sandbox.engine })
        page.newPartnerEmail = "  sam@example.com\t"
        click(page, "Invite")
        tryVerify(() => !sandbox.engine.busy && page.presenter.view.hasSteward, 60000)

        // A member of the circle.
        click(page, "Add someone to your circle")
        tryVerify(() => page.addSheet.opened)
        const add = page.addSheet.panelItem
        compare(add.sub, "A circle member can talk with you and sees alerts. They don't hold your password.")
        // Two addresses at once are refused: nothing sent, the panel stays as it was.
        type(add, "name@example.com", "a@example.org,b@example.org")
        verify(!control(add, "Invite").disabled)
        click(add, "Invite")
        verify(!sandbox.engine.busy)
        verify(page.addSheet.visible)
        compare(child(add, "emailField").text, "a@example.org,b@example.org")
        child(add, "emailField").text = ""
        type(add, "name@example.com", "friend@example.org")
        keyClick(Qt.Key_Return)
        tryVerify(() => !page.addSheet.visible, 60000)
        tryVerify(() => !sandbox.engine.busy, 60000)
        compare(sandbox.engine.relay.members, ["friend@example.org"])
        compare(child(page, "addPersonRow").sub, "In your circle: friend@example.org")

        // A removal asked for, then withdrawn.
        click(page, "Ask your steward")
        tryVerify(() => page.askSheet.opened)
        click(page.askSheet.panelItem, "Ask to remove")
        compare(sandbox.lastInboxRequest(), "action=request-remove\n")
        pickUp()
        const pending = child(page, "pendingCard")
        verify(pending.visible)
        compare(child(pending, "cardDetail").text,
                "You asked them to remove Steward. They'll get an email with a link.")
        click(page, "Withdraw the request")
        compare(sandbox.lastInboxRequest(), "action=cancel-request\n")
        pickUp()
        verify(!pending.visible)
        verify(control(page, "Ask your steward") !== null)
    }

    function test_aSiteAddedIsBlockedByTheResolver() {
        installed()
        const page = createTemporaryObject(boundariesComponent, testCase,
                                           { engine: sandbox.engine })
        compare(child(page, "sitesRow").sub, "None yet")
        compare(child(page, "setupRow").sub, "Adult content, Gambling")

        click(page, "Your websites")
        tryVerify(() => page.sitesSheet.opened)
        const panel = page.sitesSheet.panelItem
        verify(child(panel, "nothingAdded").visible)
        verify(control(panel, "Add").disabled)
        type(panel, "example.com", "Road-Test.example")
        verify(!control(panel, "Add").disabled)
        keyClick(Qt.Key_Return)
        compare(page.newSite, "")
        compare(sandbox.engine.sites, ["road-test.example"])
        verify(control(panel, "road-test.example") !== null)
        verify(!child(panel, "nothingAdded").visible)
        compare(child(page, "sitesRow").sub, "1 site")
        click(panel, "Close")
        tryVerify(() => !page.sitesSheet.visible)

        // The service merges it on its next round; the resolver reads the lists.
        verify(sandbox.tick())
        if (!sandbox.canResolve())
            skip("dig is not installed")
        verify(sandbox.startResolver())
        compare(sandbox.resolve("road-test.example"), "127.0.0.1")
        compare(sandbox.resolve("www.road-test.example"), "127.0.0.1")
    }

    function test_theSwitchesAndAReport() {
        installed()
        const page = createTemporaryObject(boundariesComponent, testCase,
                                           { engine: sandbox.engine })
        // Ads: the real script runs, then the switch shows what the service says.
        const ads = child(page, "adBlockSwitch")
        verify(!ads.isOn)
        waitForRendering(ads)
        mouseClick(ads)
        verify(sandbox.engine.busy)
        tryVerify(() => !sandbox.engine.busy, 60000)
        compare(sandbox.engine.lastError, "")
        tryVerify(() => ads.isOn)

        // SafeSearch only turns on; then it is a locked switch.
        compare(child(page, "safeSearchRow").sub, "Off on this computer")
        const safeSearch = child(page, "safeSearchSwitch")
        verify(!safeSearch.locked)
        mouseClick(safeSearch)
        tryVerify(() => !sandbox.engine.busy, 60000)
        compare(sandbox.engine.lastError, "")
        tryVerify(() => safeSearch.locked && safeSearch.isOn)
        compare(child(page, "safeSearchRow").sub, "Google and Bing")

        // YouTube comments: a request the service takes up.
        const youTube = child(page, "youTubeSwitch")
        verify(child(page, "youTubeRow").visible)
        verify(youTube.isOn)
        mouseClick(youTube)
        compare(sandbox.lastInboxRequest(), "action=youtube-comments\nvalue=off\n")
        verify(youTube.isOn)
        pickUp()
        verify(!youTube.isOn)
        compare(child(page, "youTubeRow").sub, "Hidden. YouTube's Restricted Mode is on.")

        // No steward yet: the report panel says so and offers nothing else.
        click(page, "Site blocked by mistake?")
        tryVerify(() => page.reportSheet.opened)
        let report = page.reportSheet.panelItem
        verify(child(report, "inviteFirst").visible)
        verify(!child(report, "sendReportButton").visible)
        click(report, "Close")
        tryVerify(() => !page.reportSheet.visible)

        // With a steward: a report in capitals is confirmed for the domain the engine took.
        sandbox.engine.enrollRelay("", "sam@example.com")
        tryVerify(() => !sandbox.engine.busy && sandbox.engine.relay.enrolled, 60000)
        click(page, "Site blocked by mistake?")
        tryVerify(() => page.reportSheet.opened)
        report = page.reportSheet.panelItem
        verify(control(report, "Send report").disabled)
        type(report, "example.com", "not a site")
        click(report, "Send report")
        compare(sandbox.engine.lastError, "That doesn't look like a website address.")
        compare(child(report, "reportSiteField").text, "not a site")
        child(report, "reportSiteField").text = ""
        type(report, "example.com", "School.Example")
        type(report, "Why it should be open (optional)", "homework")
        click(report, "Send report")
        compare(sandbox.lastInboxRequest(),
                "action=report-site\ndomain=school.example\nsource=mac-app\nreason=homework\n")
        compare(child(report, "sentText").text,
                "Sent for school.example. If our list got it wrong, it's unblocked within a day.")
        click(report, "Done")
        tryVerify(() => !page.reportSheet.visible)
        click(page, "Site blocked by mistake?")
        tryVerify(() => page.reportSheet.opened)
        compare(child(page.reportSheet.panelItem, "reportSiteField").text, "")
        verify(!child(page.reportSheet.panelItem, "sentText").visible)
    }
}
