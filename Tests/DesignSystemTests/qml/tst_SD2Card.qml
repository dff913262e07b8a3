import QtQuick
import QtQuick.Layouts
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD2Card"
    width: 600
    height: 600
    visible: true
    when: windowShown

    Component {
        id: card
        SD2Card {
            width: 400
            Rectangle { objectName: "content"; width: 100; height: 40 }
        }
    }
    Component { id: actionView; Rectangle { objectName: "actionView"; width: 60; height: 30 } }
    Component {
        id: inColumn
        ColumnLayout {
            width: 400
            height: 500
            property alias card: c
            SD2Card { id: c; fixedHeight: 200; fillsHeight: true; Rectangle { width: 10; height: 10 } }
        }
    }

    function test_header_rules_data() {
        return [
            { tag: "subtitle only", props: { subtitle: "Only this" }, header: false },
            { tag: "title", props: { title: "Devices" }, header: true },
            { tag: "action only", props: { action: actionView }, header: true },
        ]
    }
    function test_header_rules(data) {
        const c = createTemporaryObject(card, testCase, data.props)
        compare(findChild(c, "header").visible, data.header)
    }

    function test_action_sits_at_the_trailing_end() {
        const c = createTemporaryObject(card, testCase, { action: actionView })
        waitForRendering(c)
        const a = findChild(c, "actionView")
        verify(a)
        compare(a.mapToItem(c, a.width, 0).x, 400 - 22)
        compare(a.mapToItem(c, 0, 0).y, 20)
    }

    function test_unpadded_content_has_8_above_and_nothing_else() {
        const c = createTemporaryObject(card, testCase, { padded: false })
        const content = findChild(c, "content")
        compare(content.mapToItem(c, 0, 0).x, 0)
        compare(content.mapToItem(c, 0, 0).y, 8)
        compare(c.implicitHeight, 48)
    }

    function test_padded_content() {
        const c = createTemporaryObject(card, testCase)
        const content = findChild(c, "content")
        compare(content.mapToItem(c, 0, 0).x, 22)
        compare(content.mapToItem(c, 0, 0).y, 16)
        compare(c.implicitHeight, 16 + 40 + 22)
    }

    function test_fixed_height_wins_over_fills_height() {
        const holder = createTemporaryObject(inColumn, testCase)
        waitForRendering(holder)
        compare(holder.card.height, 200)
    }
}
