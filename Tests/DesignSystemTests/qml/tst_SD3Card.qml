import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Card"
    width: 600
    height: 600
    visible: true
    when: windowShown

    Component {
        id: card
        SD3Card {
            width: 400
            Rectangle { objectName: "content"; width: 100; height: 40; color: "red" }
        }
    }

    function test_header_data() {
        return [
            { tag: "nothing", props: {}, header: false, arrow: false },
            { tag: "clickable only", props: { clickable: true }, header: true, arrow: true },
            { tag: "title", props: { title: "Protection" }, header: true, arrow: false },
            { tag: "sub only", props: { sub: "Only a line" }, header: true, arrow: false },
        ]
    }
    function test_header(data) {
        const c = createTemporaryObject(card, testCase, data.props)
        compare(findChild(c, "header").visible, data.header)
        compare(findChild(c, "arrow").visible, data.arrow)
    }

    function test_content_inside_padding() {
        const c = createTemporaryObject(card, testCase)
        const content = findChild(c, "content")
        const p = content.mapToItem(c, 0, 0)
        compare(p.x, 24)
        compare(p.y, 24)
        compare(c.implicitHeight, 40 + 48)
    }

    function test_click_anywhere_activates() {
        const c = createTemporaryObject(card, testCase, { title: "T", clickable: true })
        const activated = createTemporaryObject(spy, testCase, { target: c, signalName: "activated" })
        mouseClick(c, 5, 5)
        mouseClick(c, c.width - 5, c.height - 5)
        compare(activated.count, 2)
    }

    function test_not_clickable_ignores_clicks() {
        const c = createTemporaryObject(card, testCase, { title: "T" })
        const activated = createTemporaryObject(spy, testCase, { target: c, signalName: "activated" })
        mouseClick(c, 5, 5)
        compare(activated.count, 0)
    }

    function test_long_subtitle_wraps() {
        const c = createTemporaryObject(card, testCase, {
            sub: "A long subtitle that is far too long for one line of a card four hundred wide, so it wraps." })
        const shortCard = createTemporaryObject(card, testCase, { sub: "Short" })
        tryVerify(() => c.implicitHeight > shortCard.implicitHeight + 10)
    }

    Component { id: spy; SignalSpy {} }
}
