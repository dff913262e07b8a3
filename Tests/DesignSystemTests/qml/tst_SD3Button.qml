import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Button"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component { id: button; SD3Button { label: "Continue" } }
    Component {
        id: fullInColumn
        Item {
            width: 420
            property alias button: b
            SD3Button { id: b; label: "Send"; full: true; small: true; width: parent.width }
        }
    }

    function test_size_data() {
        return [
            { tag: "regular", small: false, height: 48, padding: 26 },
            { tag: "small", small: true, height: 40, padding: 18 },
        ]
    }
    function test_size(data) {
        const b = createTemporaryObject(button, testCase, { small: data.small })
        compare(b.height, data.height)
        const label = findChild(b, "label")
        compare(b.implicitWidth, label.implicitWidth + 2 * data.padding)
    }

    function test_kinds_data() {
        return [
            { tag: "primary", kind: SD3ButtonKind.Primary, fill: SD3.primary, fg: SD3.primaryText, border: SD3.clear },
            { tag: "secondary", kind: SD3ButtonKind.Secondary, fill: SD3.inset, fg: SD3.text, border: SD3.buttonBorder },
            { tag: "text", kind: SD3ButtonKind.Text, fill: SD3.clear, fg: SD3.text, border: SD3.clear },
            { tag: "attention", kind: SD3ButtonKind.Attention, fill: SD3.attention, fg: SD3.attentionText, border: SD3.clear },
        ]
    }
    function test_kinds(data) {
        const b = createTemporaryObject(button, testCase, { kind: data.kind })
        const capsule = findChild(b, "capsule")
        verify(Qt.colorEqual(capsule.color, data.fill))
        verify(Qt.colorEqual(capsule.border.color, data.border))
        verify(Qt.colorEqual(findChild(b, "label").color, data.fg))
        compare(capsule.radius, b.height / 2)
    }

    function test_click_clicks_once() {
        const b = createTemporaryObject(button, testCase)
        const clicked = createTemporaryObject(spy, testCase, { target: b, signalName: "clicked" })
        mouseClick(b)
        compare(clicked.count, 1)
    }

    function test_disabled_ignores_clicks() {
        const b = createTemporaryObject(button, testCase, { disabled: true })
        const clicked = createTemporaryObject(spy, testCase, { target: b, signalName: "clicked" })
        mouseClick(b)
        mouseClick(b, 2, 2)
        compare(clicked.count, 0)
        compare(b.opacity, 0.45)
    }

    function test_small_full_width_takes_the_container() {
        const holder = createTemporaryObject(fullInColumn, testCase)
        compare(holder.button.width, 420)
        compare(holder.button.height, 40)
    }

    Component { id: spy; SignalSpy {} }
}
