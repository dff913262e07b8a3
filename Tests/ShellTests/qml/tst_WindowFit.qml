import QtQuick
import QtQuick.Controls
import QtTest
import Steward
import StewardTest

// The window at its smallest size, which fits a 1280 × 720 screen with a panel: the
// rail shows every section and its footer, and every section lays out within the
// content column, scrolling rather than being cut; every control of every section,
// sheet and panel, reached by Tab, shows whole inside the window and inside every
// area that clips it.
TestCase {
    id: testCase
    name: "WindowFit"
    width: WindowSize.minimumWidth
    height: WindowSize.minimumHeight
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        ManagementView {}
    }
    TabWalker { id: walker; test: testCase }

    function child(parent, name) {
        const item = findChild(parent, name)
        verify(item !== null, name)
        return item
    }

    function inside(view, item, name) {
        const p = item.mapToItem(view, 0, 0)
        verify(p.x >= 0 && p.y >= 0 && p.x + item.width <= view.width + 0.5
               && p.y + item.height <= view.height + 0.5,
               name + " at " + JSON.stringify(p) + " size " + item.width + "x" + item.height)
    }

    function test_everythingFitsTheSmallestWindow() {
        rig.recorded()
        const view = createTemporaryObject(viewComponent, testCase, {
            engine: rig.engine, updater: rig.updater, accounts: rig.accounts, circle: rig.circle,
            width: testCase.width, height: testCase.height
        })
        verify(view !== null)
        waitForRendering(view)
        for (const name of ["navHome", "navBoundaries", "navSafeKeeper", "navDevices", "navAccount",
                            "sealedBy"])
            inside(view, child(view, name), name)
        const content = child(view, "content")
        for (const section of [ManagementFrame.Home, ManagementFrame.Boundaries,
                               ManagementFrame.SafeKeeper, ManagementFrame.Devices,
                               ManagementFrame.Account]) {
            view.frame.select(section)
            tryVerify(() => view.screen !== null)
            waitForRendering(view)
            const screen = view.screen
            const p = screen.mapToItem(view, 0, 0)
            verify(p.x >= content.mapToItem(view, 0, 0).x && p.x + screen.width <= view.width + 0.5,
                   "section " + section + " spans " + p.x + " to " + (p.x + screen.width))
            verify(screen.height <= view.height + 0.5, "section " + section + " is "
                   + screen.height + " high: it scrolls rather than growing past the window")
        }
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

    function test_everyControlOfEverySectionShowsWhenItHasTheFocus_data() {
        return [
            { tag: "home", section: ManagementFrame.Home },
            { tag: "boundaries", section: ManagementFrame.Boundaries },
            { tag: "safekeeper", section: ManagementFrame.SafeKeeper },
            { tag: "circle signed out", section: ManagementFrame.Circle,
              reach: ["No account yet? Create one"] },
            // The longer form, for a new account, scrolls as well.
            { tag: "circle creating an account", section: ManagementFrame.Circle,
              creating: true, reach: ["Already have an account? Sign in"] },
            { tag: "devices", section: ManagementFrame.Devices },
            { tag: "account", section: ManagementFrame.Account },
        ]
    }

    function test_everyControlOfEverySectionShowsWhenItHasTheFocus(data) {
        rig.recorded()
        const view = open()
        view.frame.select(data.section)
        tryVerify(() => view.screen !== null)
        if (data.creating) {
            const form = view.screen.presenter.signInForm
            if (!form.creatingAccount)
                form.flipMode()
            verify(form.creatingAccount)
        }
        waitForRendering(view)
        walker.reaches(findChild(view, "navHome"), data.tag, data.reach || [])
    }

    function test_everyControlOfEverySheetShowsWhenItHasTheFocus_data() {
        return [
            { tag: "add a device", flag: "showPairDevice", host: "pairDeviceHost",
              reach: ["Done", "Show a code"] },
            { tag: "change password", flag: "showChangePassword", host: "changePasswordHost" },
            { tag: "remove steward", flag: "showUnlock", host: "unlockHost" },
            { tag: "app picker", flag: "showAppPicker", host: "appPickerHost",
              reach: ["Cancel"] },
        ]
    }

    function test_everyControlOfEverySheetShowsWhenItHasTheFocus(data) {
        rig.recorded()
        const view = open()
        view.appFolders = [rig.applicationsFolder()]
        view.frame[data.flag] = true
        const host = findChild(view, data.host)
        tryVerify(() => host.opened && host.sheetItem !== null)
        waitForRendering(view)
        const sheet = host.sheetItem
        // The sheet as a whole fits the window.
        walker.shownWhole(sheet, data.tag)
        walker.reaches(testCase.Window.window.activeFocusItem || sheet, data.tag, data.reach || [])
    }

    function test_everyControlOfEveryPanelShowsWhenItHasTheFocus_data() {
        return [
            { tag: "sites", section: ManagementFrame.Boundaries, page: "boundariesPage",
              open: "openSites", sheet: "sitesSheet" },
            { tag: "report", section: ManagementFrame.Boundaries, page: "boundariesPage",
              open: "openReport", sheet: "reportSheet" },
            { tag: "ask", section: ManagementFrame.SafeKeeper, page: "safeKeeperPage",
              open: "openAsk", sheet: "askSheet" },
            { tag: "add person", section: ManagementFrame.SafeKeeper, page: "safeKeeperPage",
              open: "openAddPerson", sheet: "addSheet" },
        ]
    }

    function test_everyControlOfEveryPanelShowsWhenItHasTheFocus(data) {
        rig.recorded()
        const view = open()
        view.frame.select(data.section)
        tryVerify(() => view.screen !== null)
        const page = findChild(view, data.page)
        verify(page !== null, data.page)
        page[data.open]()
        const sheet = findChild(page, data.sheet)
        verify(sheet !== null, data.sheet)
        tryVerify(() => sheet.opened && sheet.panelItem !== null)
        waitForRendering(view)
        walker.shownWhole(sheet.panelItem, data.tag)
        walker.walk(testCase.Window.window.activeFocusItem || sheet.panelItem, data.tag)
    }
}
