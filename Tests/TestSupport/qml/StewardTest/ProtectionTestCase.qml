import QtQuick
import QtTest

// What the protection screens' Qt Quick tests share: finding a control the way a
// screen reader does, clicking and typing into it, the keyboard's focus, and the
// protection service of the runner's sandbox (`sandbox`) installed and taking up
// requests. The runner exposes `sandbox`.
TestCase {
    id: testCase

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
}
