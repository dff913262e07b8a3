import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3TextField"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component { id: field; SD3TextField { width: 300; placeholder: "Their email address" } }
    Component { id: spy; SignalSpy {} }

    function test_placeholder_shows_while_empty() {
        const f = createTemporaryObject(field, testCase)
        compare(f.height, 48)
        const placeholder = findChild(f, "placeholder")
        verify(placeholder.visible)
        verify(Qt.colorEqual(placeholder.color, SD3.text2))
        f.text = "a@b.c"
        verify(!placeholder.visible)
        verify(Qt.colorEqual(findChild(f, "input").color, SD3.text))
        compare(findChild(f, "input").x, 18)
    }

    function test_return_submits_once_per_press_and_keeps_text() {
        const f = createTemporaryObject(field, testCase)
        const submitted = createTemporaryObject(spy, testCase, { target: f, signalName: "submitted" })
        mouseClick(f)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        compare(submitted.count, 1)
        keyClick(Qt.Key_Return)
        compare(submitted.count, 2)
        compare(f.text, "a")
    }
}
