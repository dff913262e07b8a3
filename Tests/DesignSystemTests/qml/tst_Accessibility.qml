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
    Component { id: statCard; SD3StatCard { label: "Blocked"; value: "12" } }
    Component { id: labelledField; SD3TextField { label: "Your websites"; placeholder: "example.com" } }
    Component { id: plainField; SD3TextField { placeholder: "Their email address" } }
    Component { id: spy; SignalSpy {} }
    Component {
        id: sheet
        SheetPopup {
            panel: SD3Panel {
                title: "Your websites"
                sub: "Adding is immediate."
                SD3TextField { objectName: "field"; width: 300; label: "Your websites" }
            }
        }
    }
    Component {
        id: opener
        Item {
            property alias button: button
            property alias sheet: popup
            property alias other: other
            width: 500
            height: 300
            SD3Button { id: other; label: "Elsewhere" }
            SD3Button { id: button; y: 60; label: "Add"; onClicked: popup.open() }
            SheetPopup {
                id: popup
                panel: SD3Panel { title: "Add"; onClose: popup.close() }
            }
        }
    }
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

    // Press is offered only where something happens.
    function test_only_a_clickable_row_or_card_offers_press_data() {
        return [
            { tag: "SD3Row", component: row },
            { tag: "SD3Card", component: card },
            { tag: "SD3StatCard", component: statCard },
        ]
    }
    function test_only_a_clickable_row_or_card_offers_press(data) {
        const item = createTemporaryObject(data.component, testCase, { width: 400 })
        const activated = createTemporaryObject(spy, testCase, { target: item, signalName: "activated" })
        verify(accessibility.node(item).actions.indexOf("Press") < 0,
               accessibility.node(item).actions.join(", "))
        verify(!accessibility.press(item))
        item.clickable = true
        verify(accessibility.node(item).actions.indexOf("Press") >= 0)
        verify(accessibility.press(item))
        compare(activated.count, 1)
    }

    // Words that only show are no stop of the keyboard, and say so; a line told as an
    // alert neither.
    function test_a_static_text_is_not_focusable() {
        const t = createTemporaryObject(text, testCase)
        compare(accessibility.node(t).focusable, false)
        const line = createTemporaryObject(statusLine, testCase, { text: "Sent." })
        compare(accessibility.node(line).focusable, false)
    }

    // A field is named by the question it answers; its example is its description.
    function test_a_field_is_named_by_its_label_and_described_by_its_placeholder() {
        const field = createTemporaryObject(labelledField, testCase)
        compare(accessibility.node(field.input).role, Accessible.EditableText)
        compare(accessibility.node(field.input).name, "Your websites")
        compare(accessibility.node(field.input).description, "example.com")
        const plain = createTemporaryObject(plainField, testCase)
        compare(accessibility.node(plain.input).name, "Their email address")
        compare(accessibility.node(plain.input).description, "")
    }

    // A sheet's first focus is its panel, a dialog by the panel's name; no unnamed
    // dialog wraps it, and the first Tab lands on the panel's first control.
    function test_a_sheets_first_focus_is_its_named_panel() {
        const s = createTemporaryObject(sheet, testCase)
        s.open()
        tryVerify(() => s.opened && s.panelItem !== null)
        tryCompare(testCase.Window, "activeFocusItem", s.panelItem)
        const focused = accessibility.node(s.panelItem)
        compare(focused.role, Accessible.Dialog)
        compare(focused.name, "Your websites")
        const dialogs = accessibility.tree(testCase).filter(n => n.startsWith(Accessible.Dialog + ":"))
        compare(dialogs, [Accessible.Dialog + ":Your websites"])
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, findChild(s.panelItem, "field").input)
        s.close()
        tryVerify(() => !s.visible)
    }

    // Opened by a click or by assistive technology's press while the focus is elsewhere,
    // a sheet gives the focus back to the button that opened it.
    function test_a_sheet_opened_by_the_pointer_or_press_gives_the_focus_back_to_its_opener_data() {
        return [ { tag: "pointer" }, { tag: "press" } ]
    }
    function test_a_sheet_opened_by_the_pointer_or_press_gives_the_focus_back_to_its_opener(data) {
        const holder = createTemporaryObject(opener, testCase)
        waitForRendering(holder)
        holder.other.forceActiveFocus(Qt.TabFocusReason)
        if (data.tag === "pointer")
            mouseClick(holder.button)
        else
            verify(accessibility.press(holder.button))
        tryVerify(() => holder.sheet.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !holder.sheet.visible)
        compare(testCase.Window.activeFocusItem, holder.button)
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
