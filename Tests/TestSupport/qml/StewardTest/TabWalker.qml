import QtQuick
import QtTest

// Walks a screen by Tab the way a keyboard user does, once round its controls,
// and checks that each control, as it takes the focus, shows whole: inside the
// window and inside every area that clips it (a scrolling area hides what lies
// beyond its edges, so a control scrolled out of sight fails).
QtObject {
    property TestCase test

    // A focused item's name as a screen reader hears it: its own, or that of
    // the control it is the inside of.
    function focusedName(item) {
        for (let i = item; i; i = i.parent) {
            if (i.Accessible.name)
                return i.Accessible.name
        }
        return String(item)
    }

    function shownWhole(item, name) {
        const window = test.Window.window
        const p = item.mapToItem(null, 0, 0)
        const where = name + " at " + Math.round(p.x) + "," + Math.round(p.y) + " size "
                      + Math.round(item.width) + "x" + Math.round(item.height)
        test.verify(p.x >= -0.5 && p.y >= -0.5 && p.x + item.width <= window.width + 0.5
                    && p.y + item.height <= window.height + 0.5, where + " leaves the window")
        for (let up = item.parent; up; up = up.parent) {
            if (!up.clip)
                continue
            const q = up.mapToItem(null, 0, 0)
            test.verify(p.y >= q.y - 0.5 && p.y + item.height <= q.y + up.height + 0.5
                        && p.x >= q.x - 0.5 && p.x + item.width <= q.x + up.width + 0.5,
                        where + " is cut by " + (up.objectName || String(up)))
        }
    }

    // Tabs from `start` through every control once round, checking each;
    // returns the names of the controls reached.
    function walk(start, label) {
        start.forceActiveFocus()
        const window = test.Window.window
        const seen = []
        const names = []
        for (let turn = 0; turn < 120; ++turn) {
            const item = window.activeFocusItem
            test.verify(item !== null, label + ": the focus went nowhere")
            if (seen.indexOf(item) >= 0)
                break
            seen.push(item)
            const name = focusedName(item)
            names.push(name)
            test.waitForRendering(item)
            shownWhole(item, label + ": " + name)
            test.keyClick(Qt.Key_Tab)
        }
        test.verify(seen.length > 1, label + ": Tab reached no control")
        return names
    }

    // Walks, and checks that each of `wanted` was reached.
    function reaches(start, label, wanted) {
        const names = walk(start, label)
        for (const name of wanted)
            test.verify(names.indexOf(name) >= 0, label + " reaches " + name + ": "
                        + JSON.stringify(names))
    }
}
