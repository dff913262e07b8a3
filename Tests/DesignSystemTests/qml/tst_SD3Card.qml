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
            { tag: "action only", props: { action: function() {} }, header: true, arrow: true },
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

    function test_action_runs_on_click_anywhere() {
        let runs = 0
        const c = createTemporaryObject(card, testCase, { title: "T", action: () => runs++ })
        mouseClick(c, 5, 5)
        mouseClick(c, c.width - 5, c.height - 5)
        compare(runs, 2)
    }

    function test_long_subtitle_wraps() {
        const c = createTemporaryObject(card, testCase, {
            sub: "A long subtitle that is far too long for one line of a card four hundred wide, so it wraps." })
        const shortCard = createTemporaryObject(card, testCase, { sub: "Short" })
        tryVerify(() => c.implicitHeight > shortCard.implicitHeight + 10)
    }
}
