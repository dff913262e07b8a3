import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD2Rows"
    width: 600
    height: 800
    visible: true
    when: windowShown

    Component { id: one; SD2RowGroup { width: 500; SD2Row { title: "One" } } }
    Component {
        id: three
        SD2RowGroup {
            width: 500
            title: "This Mac"
            SD2Row { title: "One" }
            Repeater { model: 2; SD2Row { required property int index; title: "Loop " + index } }
            SD2Row { title: "Hidden"; visible: false }
        }
    }
    Component { id: row; SD2Row { width: 500; title: "Title" } }
    Component { id: avatar; SD2Avatar { initials: "AB"; size: 40 } }

    function separators(group) {
        const found = []
        for (let i = 0; i < group.children.length; ++i) {
            if (group.children[i].objectName === "separator")
                found.push(group.children[i])
        }
        return found
    }

    function test_separators_data() {
        return [
            { tag: "one row", component: one, rows: 1 },
            { tag: "three rows, one hidden", component: three, rows: 3 },
        ]
    }
    function test_separators(data) {
        const g = createTemporaryObject(data.component, testCase)
        waitForRendering(g)
        tryVerify(() => g.visibleRows.length === data.rows)
        const lines = separators(g)
        compare(lines.length, data.rows - 1)
        for (const line of lines) {
            compare(line.x, 22)
            compare(line.width, 500 - 44)
            compare(line.height, 1)
            verify(Qt.colorEqual(line.color, SD2.divider))
        }
    }

    function test_row_measures_data() {
        return [
            { tag: "with tile", props: { symbol: "globe" }, tile: true, titleX: 22 + 44 + 16 },
            { tag: "no tile", props: {}, tile: false, titleX: 22 },
        ]
    }
    function test_row_measures(data) {
        const r = createTemporaryObject(row, testCase, data.props)
        waitForRendering(r)
        compare(findChild(r, "tile").visible, data.tile)
        compare(findChild(r, "title").mapToItem(r, 0, 0).x, data.titleX)
        compare(findChild(r, "title").font.pixelSize, 17)
    }

    function test_muted_row_is_drawn_at_70_percent() {
        const r = createTemporaryObject(row, testCase, { muted: true })
        compare(r.opacity, 0.7)
    }

    function test_avatar() {
        const a = createTemporaryObject(avatar, testCase)
        compare(findChild(a, "initials").font.pixelSize, 16)
        const ring = findChild(a, "ring")
        compare(ring.lineWidth, 1.5)
        verify(Qt.colorEqual(ring.color, SD2.outline))
        compare(findChild(a, "photo").ready, false)
    }
}
