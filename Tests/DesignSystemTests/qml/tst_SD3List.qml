import QtQuick
import QtQuick.Layouts
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3List"
    width: 600
    height: 800
    visible: true
    when: windowShown

    Component { id: empty; SD3List { width: 500 } }
    Component { id: one; SD3List { width: 500; SD3Row { systemImage: "globe"; title: "One" } } }
    Component {
        id: mixed
        SD3List {
            width: 500
            title: "Mixed"
            SD3Row { systemImage: "globe"; title: "Before" }
            Repeater {
                model: 3
                SD3Row { required property int index; systemImage: "link"; title: "Loop " + index }
            }
            SD3Row { systemImage: "globe"; title: "Hidden"; visible: false }
            SD3Row { systemImage: "globe"; title: "After" }
        }
    }

    // An untitled list sized only through a binding, as a page's entrance sizes it.
    Component {
        id: bound
        ColumnLayout {
            width: 500
            SD3Appear {
                Layout.fillWidth: true
                SD3List { SD3Row { objectName: "row"; systemImage: "globe"; title: "Only" } }
            }
        }
    }

    function test_an_untitled_list_sized_by_a_binding_lays_out_its_rows() {
        const holder = createTemporaryObject(bound, testCase)
        waitForRendering(holder)
        const row = findChild(holder, "row")
        compare(row.width, 500)
        verify(row.height > 0)
    }

    function hairlines(list) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === "hairline")
                    found.push(c)
                walk(c)
            }
        }
        walk(list)
        return found
    }

    function test_hairlines_between_rows_data() {
        return [
            { tag: "empty", component: empty, rows: 0, lines: 0 },
            { tag: "one row", component: one, rows: 1, lines: 0 },
            { tag: "loop between single rows, one hidden", component: mixed, rows: 5, lines: 4 },
        ]
    }
    function test_hairlines_between_rows(data) {
        const list = createTemporaryObject(data.component, testCase)
        waitForRendering(list)
        tryVerify(() => list.visibleRows.length === data.rows)
        const lines = hairlines(list)
        compare(lines.length, data.lines)
        const rows = list.visibleRows
        for (let i = 0; i < lines.length; ++i) {
            compare(lines[i].x, 76)
            compare(lines[i].height, 1)
            verify(Qt.colorEqual(lines[i].color, SD3.divider))
            compare(lines[i].y, rows[i].y + rows[i].height)
        }
    }

    function test_title_only_when_given() {
        compare(findChild(createTemporaryObject(one, testCase), "title").visible, false)
        compare(findChild(createTemporaryObject(mixed, testCase), "title").visible, true)
    }
}
