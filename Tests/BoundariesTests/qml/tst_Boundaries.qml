import QtQuick
import QtTest
import Steward
import StewardTest

// Boundaries end to end: real clicks and keys on the real view, the real engine, the real
// protection service's scripts in a sandbox root, and the real DNS daemon reading the
// sandbox's lists. The app's timers run on virtual time.
ProtectionTestCase {
    id: testCase
    name: "Boundaries"
    width: 900
    height: 1600
    visible: true
    when: windowShown

    Component {
        id: boundariesComponent
        BoundariesView {
            id: boundaries
            anchors.fill: parent
            onNewSiteEdited: text => boundaries.newSite = text
        }
    }

    // Types into a field found by its object name: a site field is named by the panel's
    // question, which its title says too.
    function typeInto(field, text) {
        waitForRendering(field)
        mouseClick(field)
        for (const c of text)
            keyClick(c)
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
        // The field is named by what it adds to; the example is its description.
        const field = child(panel, "siteField")
        compare(field.input.Accessible.name, "Your websites")
        compare(field.input.Accessible.description, "example.com")
        typeInto(field, "Road-Test.example")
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
        // A typo stays in the panel: the reason under the field, which keeps the text, and
        // no failure of protection behind the sheet.
        const reportField = child(report, "reportSiteField")
        compare(reportField.input.Accessible.name, "Site blocked by mistake?")
        compare(reportField.input.Accessible.description, "example.com")
        typeInto(reportField, "not a site")
        click(report, "Send report")
        // Told as it shows.
        compare(child(report, "reportSiteMessage").Accessible.role, Accessible.AlertMessage)
        compare(child(report, "reportSiteMessage").text,
                "That doesn't look like a website address.")
        verify(child(report, "reportSiteMessage").visible)
        compare(sandbox.engine.lastError, "")
        verify(!sandbox.engine.hasLastError)
        compare(child(report, "reportSiteField").text, "not a site")
        verify(page.reportSheet.opened)
        // Editing the site takes the reason away.
        const siteField = child(report, "reportSiteField")
        siteField.input.forceActiveFocus()
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Backspace)
        verify(!child(report, "reportSiteMessage").visible)
        typeInto(siteField, "School.Example")
        type(report, "Why it should be open (optional)", "homework")
        click(report, "Send report")
        compare(sandbox.lastInboxRequest(),
                "action=report-site\ndomain=school.example\nsource=desktop-app\nreason=homework\n")
        compare(child(report, "sentText").text,
                "Sent for school.example. If our list got it wrong, it's unblocked within a day.")
        // The form went with the field that had the focus: the confirmation is told, and
        // the focus is on "Done".
        compare(child(report, "sentText").Accessible.role, Accessible.AlertMessage)
        tryVerify(() => child(report, "doneButton").activeFocus)
        click(report, "Done")
        tryVerify(() => !page.reportSheet.visible)
        click(page, "Site blocked by mistake?")
        tryVerify(() => page.reportSheet.opened)
        compare(child(page.reportSheet.panelItem, "reportSiteField").text, "")
        verify(!child(page.reportSheet.panelItem, "sentText").visible)
    }

    // More sites than the card shows: the list, which holds no control, is a stop of the
    // Tab chain with its ring, named for a screen reader, and the keys scroll it.
    function test_theKeyboardScrollsALongListOfSites() {
        installed()
        const page = createTemporaryObject(boundariesComponent, testCase,
                                           { engine: sandbox.engine })
        click(page, "Your websites")
        tryVerify(() => page.sitesSheet.opened)
        const panel = page.sitesSheet.panelItem
        const field = child(panel, "siteField")
        waitForRendering(field)
        mouseClick(field)
        for (let i = 1; i <= 12; ++i) {
            for (const c of "site" + i + ".example")
                keyClick(c)
            keyClick(Qt.Key_Return)
            compare(page.newSite, "")
        }
        compare(sandbox.engine.sites.length, 12)
        const list = child(panel, "siteScroll")
        tryVerify(() => list.contentHeight > list.height, 2000, "the list is taller than its card")
        compare(list.Accessible.name, "Your websites")
        const ring = child(child(panel, "siteCard"), "focusRing")
        verify(!ring.visible)

        verify(tabTo("Your websites") === list)
        verify(ring.visible)
        compare(list.contentY, 0)
        keyClick(Qt.Key_Down)
        verify(list.contentY > 0)
        keyClick(Qt.Key_End)
        tryCompare(list, "contentY", list.contentHeight - list.height)
        keyClick(Qt.Key_Home)
        tryCompare(list, "contentY", 0)
        // The focus stays on the list while it scrolls, and leaves it on Tab.
        verify(list.activeFocus)
        keyClick(Qt.Key_Tab)
        verify(!list.activeFocus)
        verify(!ring.visible)
    }
}
