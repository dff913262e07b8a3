import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Panel"
    width: 600
    height: 500
    visible: true
    when: windowShown

    Component { id: panel; SD3Panel { width: 440; title: "Add a site" } }
    Component { id: spy; SignalSpy {} }

    function test_escape_and_close_button_each_call_close_once() {
        const p = createTemporaryObject(panel, testCase)
        const closed = createTemporaryObject(spy, testCase, { target: p, signalName: "close" })
        keyClick(Qt.Key_Escape)
        compare(closed.count, 1)
        mouseClick(findChild(p, "closeButton"))
        compare(closed.count, 2)
        verify(p.visible)
    }

    function test_layout() {
        const p = createTemporaryObject(panel, testCase)
        compare(p.width, 440)
        verify(Qt.colorEqual(p.color, SD3.bg))
        compare(findChild(p, "sub").visible, false)
        const title = findChild(p, "title")
        compare(title.mapToItem(p, 0, 0).x, 28)
        compare(title.mapToItem(p, 0, 0).y, 28)
        const close = findChild(p, "closeButton")
        compare(close.width, 32)
        compare(close.mapToItem(p, 0, 0).x, 440 - 28 - 32)
        compare(close.Accessible.name, "Close")
        verify(p.darkAppearance)
    }
}
