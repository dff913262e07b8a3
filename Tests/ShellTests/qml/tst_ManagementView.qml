import QtQuick
import QtQuick.Controls
import QtTest
import Steward

TestCase {
    id: testCase
    name: "ManagementView"
    width: 1240
    height: 800
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        ManagementView {}
    }

    function open() {
        const view = createTemporaryObject(viewComponent, testCase, {
            engine: rig.engine, updater: rig.updater, accounts: rig.accounts, circle: rig.circle,
            width: testCase.width, height: testCase.height
        })
        verify(view !== null)
        waitForRendering(view)
        return view
    }

    function child(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name)
        return item
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c === " " ? Qt.Key_Space : c)
    }

    function sheet(view, host) {
        const h = child(view, host)
        tryVerify(() => h.opened && h.sheetItem !== null)
        return h.sheetItem
    }

    function typeInto(sheetItem, field, text) {
        const input = child(sheetItem, field + "Input")
        mouseClick(input)
        verify(input.activeFocus)
        typeText(text)
    }

    function test_railSelectsByClickAndByKey() {
        rig.recorded()
        const view = open()
        compare(view.frame.section, ManagementFrame.Home)
        mouseClick(child(view, "navDevices"))
        compare(view.frame.section, ManagementFrame.Devices)
        const devicesScreen = view.screen
        verify(devicesScreen !== null)
        child(view, "navBoundaries").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(view.frame.section, ManagementFrame.Boundaries)
        tryVerify(() => view.screen !== null && view.screen !== devicesScreen)
        child(view, "navAccount").forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(view.frame.section, ManagementFrame.Account)
        // In partner mode the rail has no Support Circle item.
        compare(findChild(view, "navSupportCircle"), null)

        // To a screen reader the items are the tabs of one list, the current one selected.
        const sections = child(view, "railSections")
        compare(sections.Accessible.role, Accessible.PageTabList)
        for (const name of ["navHome", "navBoundaries", "navSafeKeeper", "navDevices", "navAccount"]) {
            const tab = child(view, name)
            compare(tab.Accessible.role, Accessible.PageTab, name)
            verify(sections.contains(sections.mapFromItem(tab, 1, 1)), name)
            compare(tab.Accessible.selected, name === "navAccount", name)
        }
    }

    function test_theMarkShowsTheProtectionStateAndTheExerciseQuietsTheGlow() {
        rig.recorded()
        const view = open()
        view.frame.select(ManagementFrame.Home)
        const glow = child(view, "glow")
        compare(child(view, "railMark").state, view.frame.protection)
        verify(view.frame.glowTone !== GlowTone.Neutral)
        compare(glow.tone, view.frame.glowTone)
        // Home hands the exercise's tone to the frame through the section's slot.
        tryVerify(() => findChild(view, "home.startCycle") !== null)
        child(view, "home.startCycle").clicked()
        tryCompare(view.frame, "cycleActive", true)
        compare(view.frame.glowTone, GlowTone.Neutral)
        compare(glow.tone, GlowTone.Neutral)
    }

    function test_theRailsWordmarkIsTwentyPointsHigh() {
        rig.recorded()
        const view = open()
        const wordmark = child(view, "railWordmark")
        compare(wordmark.height, 20)
        // As wide as its outline's proportions make it at that height.
        fuzzyCompare(wordmark.width, wordmark.implicitWidth, 1)
        verify(wordmark.width > 20)
    }

    // A typo in Your websites is told under the field that still holds it: no banner, and
    // the window's state, its mark and its glow stay as they were.
    function test_aTypoStaysInItsPanelAndLeavesHomeAlone() {
        rig.recorded()
        const view = open()
        const state = view.frame.protection
        const homeTone = view.frame.glowTone
        compare(state, ProtectionState.Online)
        view.frame.select(ManagementFrame.Boundaries)
        const tone = view.frame.glowTone
        tryVerify(() => view.screen !== null && findChild(view.screen, "sitesRow") !== null, 20000)
        child(view.screen, "sitesRow").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const sites = view.screen.sitesSheet
        tryVerify(() => sites.opened && sites.panelItem !== null)
        const panel = sites.panelItem
        const field = child(panel, "siteField")
        const message = child(panel, "siteMessage")
        mouseClick(field)
        typeText("not a site")
        keyClick(Qt.Key_Return)
        verify(message.visible)
        compare(message.text, "\u201Cnot a site\u201D doesn\u2019t look like a domain.")
        compare(field.text, "not a site")
        compare(view.frame.newSite, "not a site")
        compare(rig.engine.lastError, "")
        verify(!child(view, "errorBanner").visible)
        compare(view.frame.protection, state)
        compare(child(view, "railMark").state, state)
        compare(view.frame.glowTone, tone)

        // The next edit takes the message away.
        keyClick(Qt.Key_Backspace)
        verify(!message.visible)
        mouseClick(child(panel, "addSiteButton"))
        verify(message.visible)
        // The next added site too, and it empties the field.
        field.input.selectAll()
        typeText("dice.test")
        mouseClick(child(panel, "addSiteButton"))
        verify(!message.visible)
        compare(field.text, "")
        compare(rig.engine.sites, ["dice.test"])
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sites.visible)

        view.frame.select(ManagementFrame.Home)
        tryVerify(() => findChild(view, "home.title") !== null)
        compare(child(view, "home.title").text, "You're protected")
        compare(view.frame.protection, state)
        compare(view.frame.glowTone, homeTone)
    }

    // The same for "Site blocked by mistake?": text that is no site is told under the
    // field, behind the sheet nothing goes wrong, and Home still says all is well.
    function test_aReportedTypoStaysInItsPanelAndLeavesHomeAlone() {
        rig.recorded()
        rig.writeState("relay.state",
                       JSON.stringify({ enrolled: true, partners: ["sam@example.com"],
                                        verificationSentTo: [] }))
        const view = open()
        const state = view.frame.protection
        compare(state, ProtectionState.Online)
        view.frame.select(ManagementFrame.Boundaries)
        tryVerify(() => view.screen !== null && findChild(view.screen, "reportRow") !== null, 20000)
        child(view.screen, "reportRow").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const report = view.screen.reportSheet
        tryVerify(() => report.opened && report.panelItem !== null)
        const panel = report.panelItem
        const field = child(panel, "reportSiteField")
        const message = child(panel, "reportSiteMessage")
        verify(!message.visible)
        mouseClick(field)
        typeText("not a site")
        mouseClick(child(panel, "sendReportButton"))
        verify(message.visible)
        compare(message.text, "That doesn't look like a website address.")
        compare(field.text, "not a site")
        compare(rig.engine.lastError, "")
        verify(!child(view, "errorBanner").visible)
        compare(view.frame.protection, state)
        compare(child(view, "railMark").state, state)
        verify(report.visible)

        // The next edit takes the message away.
        mouseClick(field)
        keyClick(Qt.Key_Backspace)
        verify(!message.visible)
        compare(field.text, "not a sit")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !report.visible)
        view.frame.select(ManagementFrame.Home)
        tryVerify(() => findChild(view, "home.title") !== null)
        compare(child(view, "home.title").text, "You're protected")
    }

    // A real failure shows in the banner until the person dismisses it.
    function test_theFailureBannerIsDismissed() {
        rig.recorded()
        const view = open()
        rig.engine.sendTestAlert()
        verify(rig.failAdmin("The relay refused the alert."))
        const banner = child(view, "errorBanner")
        tryVerify(() => banner.visible)
        compare(view.frame.protection, ProtectionState.Problem)
        const dismiss = child(banner, "bannerButton")
        compare(dismiss.text, "Dismiss")
        tryVerify(() => dismiss.visible && dismiss.width > 0)
        waitForRendering(view)
        mouseClick(dismiss)
        verify(!banner.visible)
        compare(rig.engine.lastError, "")
        compare(view.frame.protection, ProtectionState.Online)
    }

    // Dismissed by the keyboard, the banner hands the focus on to the section's first
    // control, and the next Tab goes on from there rather than from the rail.
    function test_dismissedByKeyboardTheFocusGoesOnToTheSection() {
        rig.recorded()
        const view = open()
        rig.engine.sendTestAlert()
        verify(rig.failAdmin("The relay refused the alert."))
        const banner = child(view, "errorBanner")
        tryVerify(() => banner.visible)
        const dismiss = child(banner, "bannerButton")
        tryVerify(() => dismiss.visible && dismiss.width > 0)
        dismiss.forceActiveFocus(Qt.TabFocusReason)
        const following = dismiss.nextItemInFocusChain(true)
        verify(view.screen.contains(view.screen.mapFromItem(following, 1, 1)),
               "the section's first control follows Dismiss")
        keyClick(Qt.Key_Space)
        verify(!banner.visible)
        tryCompare(testCase.Window, "activeFocusItem", following)
        keyClick(Qt.Key_Tab)
        const next = testCase.Window.activeFocusItem
        verify(next !== child(view, "navHome"))
        verify(view.screen.contains(view.screen.mapFromItem(next, 1, 1)), focusedName(next))
    }

    // A control that a new banner pushes below the fold comes back into sight.
    function test_aFocusedControlPushedDownByABannerStaysInSight() {
        rig.recorded()
        const view = open()
        view.height = 600
        view.frame.select(ManagementFrame.SafeKeeper)
        tryVerify(() => view.screen !== null
                  && findChild(view.screen, "removalRow") !== null)
        waitForRendering(view)
        const row = child(view.screen, "removalRow")
        row.forceActiveFocus(Qt.TabFocusReason)
        const visibleIn = (item) => {
            const p = item.mapToItem(view, 0, 0)
            return p.y >= 0 && p.y + item.height <= view.height
        }
        tryVerify(() => visibleIn(row))
        rig.engine.sendTestAlert()
        verify(rig.failAdmin("The relay refused the alert."))
        tryVerify(() => child(view, "errorBanner").visible)
        compare(testCase.Window.activeFocusItem, row)
        tryVerify(() => visibleIn(row), 2000, "the focused row in sight")
    }

    // A panel's first Tab lands on its first control, not on Close; and when a panel or a
    // sheet closes, the focus is back on the control that opened it.
    function test_sheetsTakeTheFirstTabToTheirFirstControlAndGiveTheFocusBack() {
        rig.recorded()
        const view = open()
        view.frame.select(ManagementFrame.Boundaries)
        tryVerify(() => view.screen !== null && findChild(view.screen, "sitesRow") !== null, 20000)
        const row = child(view.screen, "sitesRow")
        row.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const sites = view.screen.sitesSheet
        tryVerify(() => sites.opened && sites.panelItem !== null)
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, child(sites.panelItem, "siteField").input)
        keyClick(Qt.Key_Space)
        verify(sites.visible)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sites.visible)
        compare(testCase.Window.activeFocusItem, row)
        verify(child(row, "focusRing").visible)

        view.frame.select(ManagementFrame.SafeKeeper)
        tryVerify(() => view.screen !== null
                  && findChild(view.screen, "changePasswordButton") !== null)
        const change = child(view.screen, "changePasswordButton")
        change.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const s = sheet(view, "changePasswordHost")
        verify(child(s, "currentInput").activeFocus)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !view.frame.showChangePassword)
        compare(testCase.Window.activeFocusItem, change)
    }

    function test_busyOverlaySwallowsAClickAndAReturn() {
        rig.recorded()
        const view = open()
        const overlay = child(view, "busyOverlay")
        verify(!overlay.visible)
        child(view, "navBoundaries").forceActiveFocus()
        rig.engine.sendTestAlert()
        verify(rig.engine.busy)
        verify(overlay.visible)
        mouseClick(child(view, "navDevices"))
        compare(view.frame.section, ManagementFrame.Home)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(view.frame.section, ManagementFrame.Home)
        verify(rig.answerAdmin())
        verify(!rig.engine.busy)
        verify(!overlay.visible)
        mouseClick(child(view, "navDevices"))
        compare(view.frame.section, ManagementFrame.Devices)
    }

    function test_cancelSendsNothingAndTheNextSheetStartsEmpty() {
        rig.recorded()
        const view = open()
        view.frame.changePassword()
        let s = sheet(view, "changePasswordHost")
        typeInto(s, "current", "old")
        typeInto(s, "newPass", "new")
        typeInto(s, "confirm", "ne")
        verify(child(s, "mismatch").visible)
        verify(!child(s, "submitButton").enabled)
        mouseClick(child(s, "cancelButton"))
        tryVerify(() => !view.frame.showChangePassword)
        compare(rig.adminCalls(), 0)
        view.frame.changePassword()
        s = sheet(view, "changePasswordHost")
        compare(child(s, "currentInput").text, "")
        compare(s.presenter.current, "")
    }

    // A focused button of the sheet shows its ring and Return or Enter
    // presses it, as Space does; Return in a password field presses nothing.
    function test_returnAndEnterPressAFocusedButton() {
        rig.recorded()
        const view = open()
        for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space]) {
            view.frame.changePassword()
            const s = sheet(view, "changePasswordHost")
            typeInto(s, "current", "old")
            keyClick(Qt.Key_Return)
            verify(view.frame.showChangePassword, "Return in a field sends nothing")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            const cancel = child(s, "cancelButton")
            compare(testCase.Window.activeFocusItem, cancel)
            verify(child(cancel, "focusRing").visible)
            keyClick(key)
            tryVerify(() => !view.frame.showChangePassword)
        }
        compare(rig.adminCalls(), 0)
    }

    function test_changePasswordRunsTheServiceAndCloses() {
        verify(rig.installReal("old pw"))
        const view = open()
        view.frame.changePassword()
        const s = sheet(view, "changePasswordHost")
        typeInto(s, "current", "old pw")
        typeInto(s, "newPass", "new pw")
        typeInto(s, "confirm", "new pw")
        verify(child(s, "submitButton").enabled)
        mouseClick(child(s, "submitButton"))
        tryVerify(() => !view.frame.showChangePassword, 60000)
        verify(rig.verifies("new pw"))
        verify(!rig.engine.hasLastError)
        verify(!child(view, "errorBanner").visible)
        compare(rig.lastEvent(), "steward-armed")
    }

    function test_aRefusedChangeClosesAndShowsTheError() {
        verify(rig.installReal("old pw"))
        const view = open()
        view.frame.changePassword()
        const s = sheet(view, "changePasswordHost")
        typeInto(s, "current", "wrong")
        typeInto(s, "newPass", "x")
        typeInto(s, "confirm", "x")
        mouseClick(child(s, "submitButton"))
        tryVerify(() => !view.frame.showChangePassword, 60000)
        verify(rig.verifies("old pw"))
        const banner = child(view, "errorBanner")
        tryVerify(() => banner.visible)
        compare(banner.title, "Something went wrong")
        // The script's own words, without the line break it ends them with.
        compare(banner.detail, "The current password is not correct.")
    }

    function test_unlockStartsTheWaitingPeriodAndCloses() {
        verify(rig.installReal("steward pw"))
        const view = open()
        view.frame.removeSteward()
        const s = sheet(view, "unlockHost")
        verify(!child(s, "submitButton").enabled)
        typeInto(s, "password", "steward pw")
        mouseClick(child(s, "submitButton"))
        tryVerify(() => !view.frame.showUnlock, 60000)
        verify(!rig.engine.hasLastError)
        compare(rig.lastEvent(), "unlock-requested")
    }

    // "Add an app" opens the app picker over the window, with the installed
    // apps; by keyboard alone an app is found, chosen, asked about and blocked,
    // and the sheet closes. An app the engine refuses stays in the question
    // with the engine's reason.
    function test_addAnAppOpensThePickerAndBlocksTheChosenApp() {
        rig.recorded()
        const view = open()
        view.appFolders = [rig.applicationsFolder()]
        view.frame.select(ManagementFrame.Boundaries)
        tryVerify(() => view.screen !== null)
        waitForRendering(view)
        mouseClick(child(view.screen, "addAppButton"))
        const picker = sheet(view, "appPickerHost")
        compare(child(picker, "appPickerMessage").text,
                "Choose an app to block. Removing it later needs your accountability partner.")
        tryCompare(child(picker, "appList"), "count", 2)
        verify(child(picker, "appSearch").input.activeFocus)

        // The refused one first: the question stays, with the reason.
        typeText("term")
        tryCompare(child(picker, "appList"), "count", 1)
        keyClick(Qt.Key_Return)
        compare(picker.presenter.step, AppPickerPresenter.Confirm)
        compare(child(picker, "confirmTitle").text, "Block Terminal?")
        verify(child(picker, "backButton").activeFocus)
        keyClick(Qt.Key_Tab)
        verify(child(picker, "blockButton").activeFocus)
        keyClick(Qt.Key_Return)
        compare(rig.engine.blockedApps.count, 0)
        verify(child(picker, "blockError").visible)
        compare(child(picker, "blockError").text, rig.engine.lastError)
        child(picker, "backButton").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(picker.presenter.step, AppPickerPresenter.Choose)

        // Then the writer, by arrow from the search field.
        const search = child(picker, "appSearch")
        search.forceActiveFocus()
        search.input.selectAll()
        typeText("wr")
        tryCompare(child(picker, "appList"), "count", 1)
        keyClick(Qt.Key_Down)
        verify(child(picker, "appList").activeFocus)
        keyClick(Qt.Key_Return)
        compare(child(picker, "confirmTitle").text, "Block Writer?")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        tryCompare(rig.engine.blockedApps, "count", 1)
        tryVerify(() => !view.frame.showAppPicker)
        tryVerify(() => !child(view, "appPickerHost").opened)
    }

    // With the list focused, letters go on with the search, Backspace edits it, and one
    // Escape closes the sheet, typing nothing.
    function test_theAppListTakesLettersBackspaceAndEscape() {
        rig.recorded()
        const view = open()
        view.appFolders = [rig.applicationsFolder()]
        view.frame.select(ManagementFrame.Boundaries)
        tryVerify(() => view.screen !== null)
        waitForRendering(view)
        const add = child(view.screen, "addAppButton")
        add.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const picker = sheet(view, "appPickerHost")
        const list = child(picker, "appList")
        const search = child(picker, "appSearch")
        tryCompare(list, "count", 2)
        typeText("wri")
        tryCompare(list, "count", 1)
        keyClick(Qt.Key_Down)
        verify(list.activeFocus)
        keyClick(Qt.Key_Backspace)
        compare(search.text, "wr")
        compare(picker.presenter.query, "wr")
        verify(search.input.activeFocus)
        keyClick(Qt.Key_Down)
        verify(list.activeFocus)
        keyClick("i")
        compare(search.text, "wri")
        keyClick(Qt.Key_Down)
        verify(list.activeFocus)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !view.frame.showAppPicker)
        tryVerify(() => !child(view, "appPickerHost").opened)
        compare(testCase.Window.activeFocusItem, add)
    }

    // Opened by the pointer while the focus is elsewhere, the picker still gives the focus
    // back to "Add an app" when Escape closes it.
    function test_thePickerOpenedByThePointerGivesTheFocusBackToItsOpener() {
        rig.recorded()
        const view = open()
        view.appFolders = [rig.applicationsFolder()]
        view.frame.select(ManagementFrame.Boundaries)
        tryVerify(() => view.screen !== null)
        waitForRendering(view)
        child(view, "navHome").forceActiveFocus(Qt.TabFocusReason)
        const add = child(view.screen, "addAppButton")
        mouseClick(add)
        const picker = sheet(view, "appPickerHost")
        tryCompare(child(picker, "appList"), "count", 2)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !child(view, "appPickerHost").opened)
        compare(testCase.Window.activeFocusItem, add)
        verify(child(add, "focusRing").visible)
    }

    // Who a focused item is to a screen reader: its own name, or that of the
    // control it is the inside of.
    function focusedName(item) {
        for (let i = item; i; i = i.parent) {
            if (i.Accessible.name)
                return i.Accessible.name
        }
        return ""
    }

    // Tab leaves the rail for the section's controls, in reading order, shows
    // the focus ring on each, comes back round to the rail, and Return presses
    // the focused control.
    function test_tabReachesTheSectionsControlsInReadingOrder() {
        rig.recorded()
        const view = open()
        view.frame.select(ManagementFrame.SafeKeeper)
        tryVerify(() => view.screen !== null)
        waitForRendering(view)
        child(view, "navHome").forceActiveFocus()
        const rail = [child(view, "navBoundaries"), child(view, "navSafeKeeper"),
                      child(view, "navDevices"), child(view, "navAccount")]
        for (const item of rail) {
            keyClick(Qt.Key_Tab)
            compare(testCase.Window.activeFocusItem, item)
            verify(item.visualFocus)
        }
        // Then the section, top to bottom, until the rail comes round again.
        const visited = []
        for (let i = 0; i < 30; ++i) {
            keyClick(Qt.Key_Tab)
            const item = testCase.Window.activeFocusItem
            if (item === child(view, "navHome"))
                break
            verify(view.screen.contains(view.screen.mapFromItem(item, 1, 1)), focusedName(item))
            visited.push(item)
        }
        compare(visited.map(focusedName), ["Your steward's email address", "Name this computer (optional)",
                                           "Change", "Removing Steward"])
        for (let i = 1; i < visited.length; ++i)
            verify(visited[i].mapToItem(view, 0, 0).y >= visited[i - 1].mapToItem(view, 0, 0).y,
                   focusedName(visited[i]) + " comes after " + focusedName(visited[i - 1]))

        // Back to "Change": its ring shows, and Return presses it.
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        const change = testCase.Window.activeFocusItem
        compare(change, child(view.screen, "changePasswordButton"))
        verify(child(change, "focusRing").visible)
        keyClick(Qt.Key_Return)
        verify(view.frame.showChangePassword)
    }
}
