import QtQuick
import QtTest
import Steward

// The window at its smallest size, which fits a 1280 × 720 screen with a panel: the
// rail shows every section and its footer, and every section lays out within the
// content column, scrolling rather than being cut.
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
}
