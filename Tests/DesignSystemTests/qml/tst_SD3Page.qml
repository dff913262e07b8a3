import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Page"
    width: 1200
    height: 600
    visible: true
    when: windowShown

    Component { id: page; SD3Page { title: "Boundaries" } }

    function test_column_width_data() {
        return [
            { tag: "wide maxWidth", pageWidth: 600, maxWidth: 2000, column: 528 },
            { tag: "narrow maxWidth", pageWidth: 1000, maxWidth: 500, column: 500 },
        ]
    }
    function test_column_width(data) {
        const p = createTemporaryObject(page, testCase, { width: data.pageWidth, height: 500, maxWidth: data.maxWidth })
        const column = findChild(p, "column")
        compare(column.width, data.column)
        const left = column.mapToItem(p, 0, 0).x
        compare(left, (data.pageWidth - data.column) / 2)
        compare(column.mapToItem(p, 0, 0).y, 34)
    }

    function test_header_announced_as_heading() {
        const p = createTemporaryObject(page, testCase, { width: 800, height: 500 })
        const title = findChild(p, "title")
        compare(title.text, "Boundaries")
        compare(title.Accessible.role, Accessible.Heading)
        compare(findChild(p, "sub").visible, false)
    }
}
