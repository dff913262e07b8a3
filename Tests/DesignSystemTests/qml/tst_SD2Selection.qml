import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD2Selection"
    width: 600
    height: 500
    visible: true
    when: windowShown

    Component { id: picker; SD2SegmentedPicker { width: 420; options: ["A", "B", "C"]; selection: "B" } }
    Component { id: dropdown; SD2Dropdown { width: 260; options: ["One", "Two", "Three"]; selection: "Two" } }
    Component { id: spy; SignalSpy {} }

    function segments(p) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === "segment")
                    found.push(c)
                walk(c)
            }
        }
        walk(p)
        return found
    }

    function test_indicator_lies_under_the_chosen_segment() {
        const p = createTemporaryObject(picker, testCase)
        waitForRendering(p)
        const all = segments(p)
        const indicator = findChild(p, "indicator")
        tryCompare(indicator, "x", all[1].x + 3)
        compare(indicator.width, all[1].width)
        compare(indicator.height, 34)
        compare(indicator.radius, 9)
        verify(Qt.colorEqual(indicator.border.color, SD2.outline))
        // The segments share the width.
        compare(all[0].width, all[2].width)
        // An outside change moves it with the spring.
        p.selection = "C"
        verify(indicator.x < all[2].x + 3)
        tryCompare(indicator, "x", all[2].x + 3, 2000)
    }

    function test_clicking_writes_the_option() {
        const p = createTemporaryObject(picker, testCase)
        waitForRendering(p)
        mouseClick(segments(p)[0])
        compare(p.selection, "A")
    }

    function test_missing_selection_shows_no_highlight() {
        const p = createTemporaryObject(picker, testCase, { selection: "Z" })
        verify(!findChild(p, "indicator").visible)
        const d = createTemporaryObject(dropdown, testCase, { selection: "Z" })
        compare(findChild(d, "fieldTitle").text, "Z")
    }

    // Titles follow the options' order; an option past the titles, or a selection not
    // among the options, shows as text unless the dropdown has a placeholder.
    function test_titles_data() {
        return [
            { tag: "own titles", props: { titles: ["Uno", "Dos", "Tres"] }, field: "Dos", second: "Dos" },
            { tag: "no titles", props: {}, field: "Two", second: "Two" },
            { tag: "fewer titles", props: { titles: ["Uno"], selection: "Three" }, field: "Three", second: "Two" },
            { tag: "placeholder", props: { titles: ["Uno", "Dos", "Tres"], selection: "", placeholder: "Choose" },
              field: "Choose", second: "Dos" },
        ]
    }
    function test_titles(data) {
        const d = createTemporaryObject(dropdown, testCase, data.props)
        compare(findChild(d, "fieldTitle").text, data.field)
        compare(d.Accessible.name, data.field)
        const p = createTemporaryObject(picker, testCase, { options: ["One", "Two", "Three"],
                                                            titles: data.props.titles || [] })
        const labels = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === "segmentLabel")
                    labels.push(c.text)
                walk(c)
            }
        }
        walk(p)
        compare(labels[1], data.second)
    }

    function test_empty_picker_is_its_padding() {
        const p = createTemporaryObject(picker, testCase, { options: [] })
        compare(p.implicitWidth, 6)
        compare(p.implicitHeight, 40)
    }

    function test_field_clicks_open_and_close() {
        const d = createTemporaryObject(dropdown, testCase)
        compare(d.Accessible.name, "Two")
        compare(d.Accessible.description, "Choose another")
        const chevron = findChild(d, "chevron")
        mouseClick(d)
        verify(d.open)
        compare(chevron.rotation, 180)
        verify(Qt.colorEqual(findChild(d, "field").border.color, SD2.primary))
        tryVerify(() => findChild(d, "popup").opened)
        mouseClick(d)
        verify(!d.open)
        compare(chevron.rotation, 0)
        verify(Qt.colorEqual(findChild(d, "field").border.color, SD2.outline))
    }

    function test_choosing_a_row_writes_and_closes() {
        const d = createTemporaryObject(dropdown, testCase)
        const activated = createTemporaryObject(spy, testCase, { target: d, signalName: "activated" })
        mouseClick(d)
        tryVerify(() => findChild(d, "popup").opened)
        const rows = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === "dropdownRow")
                    rows.push(c)
                walk(c)
            }
        }
        walk(d.list)
        compare(rows.length, 3)
        compare(findChild(rows[1], "checkmark").opacity, 1)
        compare(findChild(rows[0], "checkmark").opacity, 0)
        compare(rows[0].height, 32)
        verify(d.list.parent.width >= 200)
        // Choosing the row that is already chosen still writes it.
        mouseClick(rows[1])
        compare(activated.count, 1)
        compare(d.selection, "Two")
        verify(!d.open)
        mouseClick(d)
        tryVerify(() => findChild(d, "popup").opened)
        mouseClick(rows[2])
        compare(d.selection, "Three")
        compare(activated.count, 2)
    }
}
