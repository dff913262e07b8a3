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
    Component {
        id: panelWithSwatch
        SD3Panel {
            width: 440
            title: "Dark"
            property alias swatch: inside
            Rectangle { id: inside; width: 10; height: 10; color: SD2.resolveIn(inside, "info") }
        }
    }
    Component { id: outside; Rectangle { width: 10; height: 10 } }

    function test_panel_content_resolves_the_dark_appearance() {
        const p = createTemporaryObject(panelWithSwatch, testCase)
        verify(Qt.colorEqual(p.swatch.color, "#93afcb"))
        const plain = createTemporaryObject(outside, testCase)
        // Offscreen the application palette is light.
        verify(Qt.colorEqual(SD2.resolveIn(plain, "info"), "#3d6487"))
    }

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
