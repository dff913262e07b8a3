import QtQuick
import QtTest
import Steward

// What a screen reader learns of the components, read from the accessible
// interfaces Qt's bridge serves (`accessibility`, the runner's probe): the
// words of every text, the real enabled state of buttons, the press action,
// and the announcement of a status line.
TestCase {
    id: testCase
    name: "Accessibility"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component { id: text; SD3Text { text: "Waiting for them to confirm by email" } }
    Component { id: decorativeText; Item { SD3Text { text: "•"; decorative: true } } }
    Component { id: statusLine; SD3Text { announced: true; visible: text.length > 0 } }
    Component { id: sd3Button; SD3Button { label: "Add" } }
    Component { id: sd2Button; SD2Button { text: "Cancel" } }
    Component { id: row; SD3Row { title: "Adult"; sub: "1 site" } }
    Component { id: card; SD3Card { title: "Sites"; sub: "None yet" } }
    Component { id: sd2Row; SD2Row { title: "Bedtime"; subtitle: "Checks in at 9:00 PM" } }
    Component { id: sd2Card; SD2Card { title: "Devices"; subtitle: "This Mac" } }
    Component { id: header; SD3PageHeader { title: "Boundaries"; sub: "What stays blocked" } }
    Component { id: spy; SignalSpy {} }
    Component {
        id: disabledArea
        Item {
            property alias line: inner
            enabled: false
            SD3Text { id: inner; text: "Sent to your circle." }
        }
    }

    function test_text_is_read_by_its_words() {
        const t = createTemporaryObject(text, testCase)
        const node = accessibility.node(t)
        compare(node.role, Accessible.StaticText)
        compare(node.name, "Waiting for them to confirm by email")
        t.text = "Confirmed"
        compare(accessibility.node(t).name, "Confirmed")
    }

    function test_decorative_text_stays_out_of_the_tree() {
        const holder = createTemporaryObject(decorativeText, testCase)
        verify(accessibility.tree(holder).every(n => !n.endsWith(":•")))
        // The same text, not decorative, is there.
        holder.children[0].decorative = false
        verify(accessibility.tree(holder).indexOf(Accessible.StaticText + ":•") >= 0,
               accessibility.tree(holder).join(" | "))
    }

    function test_rows_and_cards_read_their_second_line_data() {
        return [
            { tag: "SD3Row", component: row, words: ["Adult", "1 site"] },
            { tag: "SD3Card", component: card, words: ["Sites", "None yet"] },
            { tag: "SD2Row", component: sd2Row, words: ["Bedtime", "Checks in at 9:00 PM"] },
            { tag: "SD2Card", component: sd2Card, words: ["Devices", "This Mac"] },
            { tag: "SD3PageHeader", component: header, words: ["Boundaries", "What stays blocked"] },
        ]
    }
    function test_rows_and_cards_read_their_second_line(data) {
        const item = createTemporaryObject(data.component, testCase, { width: 400 })
        const names = accessibility.tree(item).map(n => n.slice(n.indexOf(":") + 1))
        for (const words of data.words)
            verify(names.indexOf(words) >= 0, words + " not in " + names.join(" | "))
    }

    function test_a_clickable_row_tells_its_second_line_as_its_description_data() {
        return [
            { tag: "SD3Row", component: row, name: "Adult", description: "1 site" },
            { tag: "SD3Card", component: card, name: "Sites", description: "None yet" },
        ]
    }
    function test_a_clickable_row_tells_its_second_line_as_its_description(data) {
        const item = createTemporaryObject(data.component, testCase, { width: 400, clickable: true })
        const node = accessibility.node(item)
        compare(node.role, Accessible.Button)
        compare(node.name, data.name)
        compare(node.description, data.description)
        const activated = createTemporaryObject(spy, testCase, { target: item, signalName: "activated" })
        verify(accessibility.press(item))
        compare(activated.count, 1)
    }

    function test_buttons_tell_their_real_state_and_answer_press_data() {
        return [
            { tag: "SD3Button", component: sd3Button, off: { disabled: true }, on: { disabled: false } },
            { tag: "SD2Button", component: sd2Button, off: { enabled: false }, on: { enabled: true } },
        ]
    }
    function test_buttons_tell_their_real_state_and_answer_press(data) {
        const b = createTemporaryObject(data.component, testCase, data.off)
        const clicked = createTemporaryObject(spy, testCase, { target: b, signalName: "clicked" })
        compare(accessibility.node(b).role, Accessible.Button)
        compare(accessibility.node(b).disabled, true)
        accessibility.press(b)
        compare(clicked.count, 0, "a disabled button ignores the press")
        for (const key in data.on)
            b[key] = data.on[key]
        compare(accessibility.node(b).disabled, false)
        verify(accessibility.node(b).actions.indexOf("Press") >= 0)
        verify(accessibility.press(b))
        compare(clicked.count, 1)
    }

    // Qt tells an alert that becomes visible by itself (the end-to-end test
    // hears it through the bridge); the line's announcement tells new words
    // in a line that already shows, once, and nothing else.
    // What a disabled parent holds is disabled too, as the item itself says.
    function test_an_item_in_a_disabled_area_is_told_disabled() {
        const area = createTemporaryObject(disabledArea, testCase)
        compare(accessibility.node(area.line).disabled, true)
        area.enabled = true
        compare(accessibility.node(area.line).disabled, false)
    }

    function test_a_status_line_is_an_alert_told_again_when_its_words_change() {
        const line = createTemporaryObject(statusLine, testCase, { width: 400 })
        compare(accessibility.node(line).role, Accessible.AlertMessage)
        const said = createTemporaryObject(spy, testCase,
                                           { target: findChild(line, "announcement"), signalName: "said" })
        line.text = "That doesn't look like a website."
        compare(accessibility.node(line).name, "That doesn't look like a website.")
        wait(0)
        compare(said.count, 0, "appearing is told by Qt")
        line.text = "It's already on the list."
        tryCompare(said, "count", 1)
        line.text = "Try again."
        line.text = "Try once more."
        tryCompare(said, "count", 2)
        wait(0)
        compare(said.count, 2, "words that settle in one turn are told once")
        line.text = ""
        wait(0)
        compare(said.count, 2, "going away says nothing")
    }

    function test_a_plain_text_line_says_nothing_when_it_changes() {
        const t = createTemporaryObject(text, testCase)
        const said = createTemporaryObject(spy, testCase,
                                           { target: findChild(t, "announcement"), signalName: "said" })
        t.text = "Confirmed"
        wait(0)
        compare(said.count, 0)
        compare(accessibility.node(t).role, Accessible.StaticText)
    }
}
