import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD2Pill"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component { id: pill; SD2Pill {} }

    function test_looks_data() {
        return [
            { tag: "offline", props: { status: SD2Status.Offline }, text: "Offline", fg: SD2.text2,
              fill: SD3.clear, border: SD2.outline, dash: 3.5 },
            { tag: "incomplete, own label", props: { status: SD2Status.Incomplete, label: "Finish setup" },
              text: "Finish setup", fg: SD2.attentionText, fill: SD2.attention, border: SD2.attention, dash: 0 },
            { tag: "active", props: { status: SD2Status.Active }, text: "Active", fg: SD2.text,
              fill: SD3.clear, border: SD2.outline, dash: 0 },
        ]
    }
    function test_looks(data) {
        const p = createTemporaryObject(pill, testCase, data.props)
        compare(findChild(p, "label").text, data.text)
        compare(p.Accessible.name, data.text)
        verify(Qt.colorEqual(findChild(p, "label").color, data.fg))
        verify(Qt.colorEqual(findChild(p, "fill").color, data.fill))
        const border = findChild(p, "border")
        verify(Qt.colorEqual(border.color, data.border))
        compare(border.lineWidth, 1.5)
        compare(border.dashOn, data.dash)
        compare(border.dashOff, data.dash ? 3 : 0)
    }

    function test_sizes_data() {
        return [
            { tag: "regular", small: false, h: 5, w: 12, icon: 11, text: 14 },
            { tag: "small", small: true, h: 3, w: 10, icon: 10, text: 13 },
        ]
    }
    function test_sizes(data) {
        const p = createTemporaryObject(pill, testCase, { status: SD2Status.Attention, small: data.small })
        const label = findChild(p, "label")
        const icon = findChild(p, "icon")
        compare(icon.size, data.icon)
        compare(label.font.pixelSize, data.text)
        compare(p.width, icon.width + 6 + label.implicitWidth + 2 * data.w)
        compare(p.height, Math.max(icon.height, label.implicitHeight) + 2 * data.h)
    }
}
