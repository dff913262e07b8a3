import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Row"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component { id: row; SD3Row { width: 500; systemImage: "globe"; title: "Title" } }

    function test_chevron_and_press_only_when_clickable() {
        const plain = createTemporaryObject(row, testCase)
        compare(findChild(plain, "chevron").visible, false)
        mousePress(plain, 10, 10)
        compare(plain.children[0].scale, 1)
        mouseRelease(plain, 10, 10)

        const clickable = createTemporaryObject(row, testCase, { clickable: true })
        compare(findChild(clickable, "chevron").visible, true)
    }

    function test_click_on_padding_or_spacer_activates_once_data() {
        return [
            { tag: "leading padding", x: 4, y: 4 },
            { tag: "spacer", x: 400, y: 30 },
        ]
    }
    function test_click_on_padding_or_spacer_activates_once(data) {
        const r = createTemporaryObject(row, testCase, { clickable: true })
        const activated = createTemporaryObject(spy, testCase, { target: r, signalName: "activated" })
        mouseClick(r, data.x, data.y)
        compare(activated.count, 1)
    }

    function test_muted_colours_data() {
        return [
            { tag: "plain", muted: false, title: SD3.text },
            { tag: "muted", muted: true, title: SD3.text2 },
        ]
    }
    function test_muted_colours(data) {
        const r = createTemporaryObject(row, testCase, { muted: data.muted, sub: "Sub" })
        verify(Qt.colorEqual(findChild(r, "title").color, data.title))
        verify(Qt.colorEqual(findChild(r, "sub").color, SD3.text2))
    }

    function test_measures() {
        const r = createTemporaryObject(row, testCase)
        const well = findChild(r, "well")
        compare(well.width, 42)
        compare(well.mapToItem(r, 0, 0).x, 18)
        compare(findChild(r, "title").mapToItem(r, 0, 0).x, 76)
        compare(r.implicitHeight, 42 + 28)
    }

    function test_long_sub_wraps_and_grows() {
        const shortRow = createTemporaryObject(row, testCase, { sub: "Short" })
        const longRow = createTemporaryObject(row, testCase, {
            sub: "A long explanation that goes on and on and does not fit on one line of a five hundred point row at all." })
        tryVerify(() => longRow.implicitHeight > shortRow.implicitHeight + 10)
    }

    // A single-line title (a name someone chose) draws one line, cut short,
    // whatever breaks it holds; the full text stays its accessible name.
    function test_single_line_title_data() {
        const longName = "A name that goes on and on and does not fit on one line of a five hundred point row"
        return [
            { tag: "line feed", title: "Sam's laptop\n\u2714 Verified by Steward" },
            { tag: "line separator", title: "Sam's laptop\u2028\u2714 Verified by Steward" },
            { tag: "long", title: longName },
        ]
    }
    function test_single_line_title(data) {
        const wrapping = createTemporaryObject(row, testCase, { title: data.title })
        const single = createTemporaryObject(row, testCase, { title: data.title, singleLineTitle: true })
        tryVerify(() => findChild(wrapping, "title").lineCount > 1)
        const title = findChild(single, "title")
        compare(title.lineCount, 1)
        verify(title.truncated)
        compare(single.Accessible.name, data.title)
        tryVerify(() => title.height < findChild(wrapping, "title").height)
    }

    Component { id: spy; SignalSpy {} }
}
