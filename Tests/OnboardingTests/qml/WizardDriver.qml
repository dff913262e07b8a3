import QtQuick
import QtTest

// Real clicks and keys on the wizard, found by object name.
QtObject {
    id: driver
    property TestCase test
    property Item view

    function find(name) {
        const item = test.findChild(view, name)
        test.verify(item !== null, "no item " + name)
        return item
    }
    function waitFor(name) {
        let item = null
        test.tryVerify(() => (item = test.findChild(view, name)) !== null, 5000, "no item " + name)
        return item
    }
    function click(name) {
        const item = waitFor(name)
        test.verify(item.visible, name + " is not shown")
        test.mouseClick(item)
        return item
    }
    // Clicks into a labelled field and types the text one key at a time.
    function type(name, text) {
        const field = waitFor(name).input
        test.mouseClick(field)
        test.verify(field.activeFocus, name + " did not take the focus")
        for (let i = 0; i < text.length; ++i) {
            if (text.charCodeAt(i) < 128)
                test.keyClick(text[i])
            else
                rig.typeText(text[i])
        }
        return field
    }
    function step() { return view.presenter.name(view.presenter.step) }
    function expectStep(name) { test.tryVerify(() => step() === name, 5000, "step " + name) }
}
