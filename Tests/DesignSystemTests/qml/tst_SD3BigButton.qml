import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3BigButton"
    width: 600
    height: 300
    visible: true
    when: windowShown

    Component { id: big; SD3BigButton { width: 320; systemImage: "lock.shield"; title: "Protection is on" } }

    function test_accessible_label_data() {
        return [
            { tag: "title only", sub: "", name: "Protection is on" },
            { tag: "with sub", sub: "All good", name: "Protection is on. All good" },
        ]
    }
    function test_accessible_label(data) {
        const b = createTemporaryObject(big, testCase, { sub: data.sub })
        compare(b.Accessible.name, data.name)
    }

    function test_disc_and_padding() {
        const b = createTemporaryObject(big, testCase)
        const disc = findChild(b, "disc")
        compare(disc.width, 68)
        compare(disc.height, 68)
        compare(disc.mapToItem(b, 0, 0).x, 10)
        compare(b.implicitHeight, 88)
    }

    function test_click_anywhere_clicks_once() {
        const b = createTemporaryObject(big, testCase)
        const clicked = createTemporaryObject(spy, testCase, { target: b, signalName: "clicked" })
        mouseClick(b, b.width - 4, b.height / 2)
        compare(clicked.count, 1)
    }

    Component { id: spy; SignalSpy {} }
}
