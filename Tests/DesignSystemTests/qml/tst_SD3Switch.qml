import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Switch"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component { id: toggle; SD3Switch { label: "SafeSearch" } }

    function settle(s) {
        tryCompare(findChild(s, "knob"), "x", s.isOn ? 25 : 3)
    }

    function test_drawing_data() {
        return [
            { tag: "off", on: false, knobX: 3, track: SD3.inset, border: SD3.buttonBorder, knob: SD3.text2 },
            { tag: "on", on: true, knobX: 25, track: SD3.primary, border: SD3.clear, knob: SD3.primaryText },
        ]
    }
    function test_drawing(data) {
        const s = createTemporaryObject(toggle, testCase, { isOn: data.on })
        compare(s.width, 50)
        compare(s.height, 28)
        const knob = findChild(s, "knob")
        compare(knob.x, data.knobX)
        compare(knob.y, 3)
        compare(knob.width, 22)
        const track = findChild(s, "track")
        verify(Qt.colorEqual(track.color, data.track))
        verify(Qt.colorEqual(track.border.color, data.border))
        verify(Qt.colorEqual(knob.color, data.knob))
        compare(findChild(s, "lock").visible, false)
        compare(s.accessibleHint, "")
    }

    function test_click_toggles() {
        const s = createTemporaryObject(toggle, testCase)
        const toggled = createTemporaryObject(spy, testCase, { target: s, signalName: "toggled" })
        mouseClick(s)
        compare(s.isOn, true)
        compare(s.accessibleValue, "On")
        settle(s)
        mouseClick(s)
        compare(s.isOn, false)
        compare(toggled.count, 2)
        settle(s)
    }

    function test_locked_ignores_activation_data() {
        return [
            { tag: "off", on: false, lock: SD3.bg },
            { tag: "on", on: true, lock: SD3.primary },
        ]
    }
    function test_locked_ignores_activation(data) {
        const s = createTemporaryObject(toggle, testCase, { isOn: data.on, locked: true })
        mouseClick(s)
        compare(s.isOn, data.on)
        const lock = findChild(s, "lock")
        verify(lock.visible)
        verify(Qt.colorEqual(lock.color, data.lock))
        compare(s.accessibleHint, "Can\u2019t be changed here")
        compare(s.Accessible.description, "Can\u2019t be changed here")
    }

    function test_outside_change_is_drawn_at_once() {
        const s = createTemporaryObject(toggle, testCase)
        s.isOn = true
        compare(s.accessibleValue, "On")
        compare(findChild(s, "knob").x, 25)
        s.isOn = false
        compare(s.accessibleValue, "Off")
        compare(findChild(s, "knob").x, 3)
    }

    Component { id: spy; SignalSpy {} }
}
