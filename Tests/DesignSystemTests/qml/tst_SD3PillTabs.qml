import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3PillTabs"
    width: 800
    height: 200
    visible: true
    when: windowShown

    Component {
        id: tabs
        SD3PillTabs {
            items: [{ value: "chat", label: "Chat", systemImage: "bubble.left" },
                { value: "alerts", label: "Alerts", systemImage: "flag" },
                { value: "people", label: "People", systemImage: "person.2" }]
            selection: "chat"
        }
    }
    Component { id: spy; SignalSpy {} }

    function tabItems(t) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === "tab")
                    found.push(c)
                walk(c)
            }
        }
        walk(t)
        return found
    }

    function cleanup() {
        SD3Motion.reduceMotion = false
    }

    function test_no_match_means_no_pill() {
        const t = createTemporaryObject(tabs, testCase, { selection: "none" })
        compare(findChild(t, "pill").visible, false)
        const all = tabItems(t)
        compare(all.length, 3)
        for (const tab of all) {
            compare(tab.width, 44)
            compare(tab.height, 40)
            verify(Qt.colorEqual(tab.foreground, SD3.text2))
        }
        compare(t.implicitWidth, 3 * 44 + 2 * 4 + 10)
        compare(t.height, 50)
    }

    function test_click_selects_and_reduce_motion_jumps() {
        SD3Motion.reduceMotion = true
        const t = createTemporaryObject(tabs, testCase)
        const all = tabItems(t)
        mouseClick(all[2])
        compare(t.selection, "people")
        const pill = findChild(t, "pill")
        // No animation: the pill and the widths are at their end at once.
        compare(pill.x, 5 + 44 + 4 + 44 + 4)
        compare(pill.width, all[2].width)
        compare(all[0].width, 44)
        tryCompare(all[2], "x", 44 + 4 + 44 + 4)
        verify(all[2].width > 44)
        verify(Qt.colorEqual(all[2].foreground, SD3.primaryText))
    }

    function test_click_glides_with_the_spring() {
        const t = createTemporaryObject(tabs, testCase)
        const all = tabItems(t)
        const pill = findChild(t, "pill")
        const startX = pill.x
        mouseClick(all[1])
        compare(t.selection, "alerts")
        // Right after the click the pill is still near the first tab.
        verify(pill.x < all[1].x + 5 || pill.x === startX)
        tryCompare(pill, "x", 5 + 44 + 4, 2000)
    }

    function test_clicking_the_selected_tab_writes_again() {
        const t = createTemporaryObject(tabs, testCase)
        const activated = createTemporaryObject(spy, testCase, { target: t, signalName: "activated" })
        const all = tabItems(t)
        mouseClick(all[0])
        compare(activated.count, 1)
        compare(activated.signalArguments[0][0], "chat")
        compare(t.selection, "chat")
    }

    function test_long_label_widens_instead_of_truncating() {
        SD3Motion.reduceMotion = true
        const t = createTemporaryObject(tabs, testCase)
        const before = t.implicitWidth
        t.items = [{ value: "chat", label: "Reported sites and applications", systemImage: "flag" }]
        const label = findChild(t, "tabLabel")
        verify(label.visible)
        tryVerify(() => t.implicitWidth > label.implicitWidth + 36)
        compare(tabItems(t)[0].width, 16 + 8 + Math.ceil(label.implicitWidth) + 36)
    }
}
