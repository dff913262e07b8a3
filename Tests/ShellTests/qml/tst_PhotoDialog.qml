import QtQuick
import QtTest
import Steward

// "Add a photo" opens the toolkit's file dialog over the real window, in the window's
// colours: the folders on its path bar, measured in the drawn pixels, read against the
// bar at a contrast of at least 4.5 to 1.
TestCase {
    id: testCase
    name: "PhotoDialog"
    when: windowShown

    Component {
        id: windowComponent
        StewardWindow {
            engine: rig.engine as Engine
            updater: rig.updater as Updater
            accounts: rig.accounts as AccountStore
            circle: rig.circle as CircleStore
            width: 1280
            height: 720
            visible: true
        }
    }

    function firstOf(item, test) {
        if (test(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = firstOf(item.children[i], test)
            if (found)
                return found
        }
        return null
    }

    // WCAG's relative luminance of an sRGB colour given in 0 to 255.
    function luminance(r, g, b) {
        const lin = c => {
            const v = c / 255
            return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        }
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
    }
    function contrast(a, b) {
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
    }

    function test_thePathBarsFoldersReadOnTheBar() {
        rig.recorded()
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null)
        tryVerify(() => window.visible)
        const frame = () => firstOf(window.contentItem, i => i.frame !== undefined
                                    && i.frame !== null && typeof i.frame.select === "function")
        tryVerify(() => frame() !== null, 5000, "the management window")
        frame().frame.select(ManagementFrame.Account)
        let account = null
        tryVerify(() => (account = firstOf(window.contentItem,
                                           i => i.photoDialog !== undefined)) !== null,
                  5000, "the Account section")
        // What "Add a photo" does once the person may save one.
        account.photoDialog.open()
        ToolkitDialog.matchPathBar(account)
        tryVerify(() => account.photoDialog.visible)

        let bar = null
        tryVerify(() => (bar = firstOf(window.contentItem, i => String(i).startsWith(
                                           "FolderBreadcrumbBar"))) !== null, 5000, "the path bar")
        // The folders' buttons: flat ones, with the folder's name.
        let crumb = null
        tryVerify(() => (crumb = firstOf(bar.contentItem, i => i.flat === true && i.text
                                         && i.width > 0)) !== null, 5000, "a folder on the bar")
        // The dialog has come in whole: nothing around the bar still fading or growing.
        tryVerify(() => {
            for (let i = bar; i; i = i.parent) {
                if (i.opacity < 1 || i.scale !== 1)
                    return false
            }
            return true
        }, 5000, "the dialog shown whole")
        waitForRendering(bar)

        // The bar's own colour is the most common pixel under the folder's name; its
        // words are the pixels that differ most from it. (An item's grab is cut from the
        // window's at the item's own x and y, so the window is grabbed and cut here.)
        const image = grabImage(window.contentItem)
        const words = crumb.contentItem
        const at = words.mapToItem(null, 0, 0)
        const left = Math.round(at.x), top = Math.round(at.y)
        const right = Math.min(image.width, left + Math.round(words.width))
        const bottom = Math.min(image.height, top + Math.round(words.height))
        const counts = {}
        let surface = null
        for (let y = top; y < bottom; ++y) {
            for (let x = left; x < right; ++x) {
                const key = image.red(x, y) + "," + image.green(x, y) + "," + image.blue(x, y)
                counts[key] = (counts[key] || 0) + 1
                if (surface === null || counts[key] > counts[surface])
                    surface = key
            }
        }
        const [sr, sg, sb] = surface.split(",").map(Number)
        const back = luminance(sr, sg, sb)
        let best = 1
        for (let y = top; y < bottom; ++y) {
            for (let x = left; x < right; ++x)
                best = Math.max(best, contrast(back, luminance(image.red(x, y), image.green(x, y),
                                                               image.blue(x, y))))
        }
        verify(best >= 4.5, "the folder " + crumb.text + " reads at " + best.toFixed(2)
               + ":1 on " + surface)
        account.photoDialog.reject()
        tryVerify(() => !account.photoDialog.visible)
    }
}
