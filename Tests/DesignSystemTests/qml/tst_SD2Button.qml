import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD2Button"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component { id: button; SD2Button { text: "Continue" } }

    function test_metrics_data() {
        return [
            { tag: "small plain", kind: SD2ButtonKind.Plain, small: true, h: 40, pad: 8, fill: SD3.clear, border: SD3.clear },
            { tag: "regular secondary", kind: SD2ButtonKind.Secondary, small: false, h: 48, pad: 26, fill: SD2.inset, border: SD2.buttonBorder },
            { tag: "small primary", kind: SD2ButtonKind.Primary, small: true, h: 40, pad: 18, fill: SD2.primary, border: SD3.clear },
        ]
    }
    function test_metrics(data) {
        const b = createTemporaryObject(button, testCase, { kind: data.kind, small: data.small })
        compare(b.height, data.h)
        compare(b.leftPadding, data.pad)
        compare(b.width, findChild(b, "label").implicitWidth + 2 * data.pad)
        const capsule = findChild(b, "capsule")
        verify(Qt.colorEqual(capsule.color, data.fill))
        verify(Qt.colorEqual(capsule.border.color, data.border))
        compare(findChild(b, "label").font.pixelSize, 16)
    }

    function test_pressed_opacity() {
        const b = createTemporaryObject(button, testCase)
        mousePress(b)
        compare(b.opacity, 0.82)
        mouseRelease(b)
        compare(b.opacity, 1)
    }

    function test_click() {
        const b = createTemporaryObject(button, testCase)
        const clicked = createTemporaryObject(spy, testCase, { target: b, signalName: "clicked" })
        mouseClick(b)
        compare(clicked.count, 1)
    }

    Component { id: spy; SignalSpy {} }
}
