import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3StatCard"
    width: 600
    height: 600
    visible: true
    when: windowShown

    Component { id: stat; SD3StatCard { width: 260; label: "Blocked"; value: "12" } }

    function test_little_content_is_160_tall_with_the_value_at_the_bottom() {
        const c = createTemporaryObject(stat, testCase)
        compare(c.height, 160)
        waitForRendering(c)
        const row = findChild(c, "valueRow")
        const bottom = row.mapToItem(c, 0, row.height).y
        fuzzyCompare(bottom, 160 - 22, 1)
    }

    function test_accessible_label_data() {
        return [
            { tag: "not clickable", props: {}, name: "" },
            { tag: "clickable", props: { clickable: true }, name: "Blocked: 12" },
            { tag: "clickable with unit", props: { clickable: true, unit: "sites" }, name: "Blocked: 12 sites" },
        ]
    }
    function test_accessible_label(data) {
        const c = createTemporaryObject(stat, testCase, data.props)
        compare(c.Accessible.name, data.name)
        compare(findChild(c, "arrow").visible, data.name.length > 0)
    }

    function test_wide_value_shrinks_on_one_line() {
        const c = createTemporaryObject(stat, testCase, { value: "1,234,567,890,123" })
        const v = findChild(c, "value")
        compare(v.maximumLineCount, 1)
        compare(v.fontSizeMode, Text.HorizontalFit)
        compare(v.minimumPixelSize, 29)
        compare(c.height, 160)
    }

    function test_note_sits_under_the_value() {
        const c = createTemporaryObject(stat, testCase, { note: "Up from 9" })
        waitForRendering(c)
        const note = findChild(c, "note")
        const row = findChild(c, "valueRow")
        verify(note.visible)
        compare(note.y, row.y + row.height + 2)
        fuzzyCompare(note.mapToItem(c, 0, note.height).y, c.height - 22, 1)
    }
}
