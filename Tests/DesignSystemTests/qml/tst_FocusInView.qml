import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Steward

// A scrolling area that keeps the focus in view scrolls just far enough to
// show a control that takes the focus below or above the fold, with room for
// its ring; one inside another shows it through both.
TestCase {
    id: testCase
    name: "FocusInView"
    width: 500
    height: 400
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        SD3Page {
            title: "Page"
            Repeater {
                model: 12
                SD3Button { required property int index; objectName: "button" + index; label: "Button " + index }
            }
        }
    }

    Component {
        id: nestedComponent
        Flickable {
            id: outer
            objectName: "outer"
            width: 300
            height: 200
            contentHeight: 600
            clip: true
            FocusInView.enabled: true
            Flickable {
                id: inner
                objectName: "inner"
                y: 300
                width: 300
                height: 150
                contentHeight: 800
                clip: true
                FocusInView.enabled: true
                Rectangle {
                    objectName: "deep"
                    y: 600
                    width: 100
                    height: 40
                    activeFocusOnTab: true
                }
            }
        }
    }

    Component {
        id: plainComponent
        Flickable {
            width: 300
            height: 200
            contentHeight: 600
            Rectangle { objectName: "low"; y: 500; width: 100; height: 40; activeFocusOnTab: true }
        }
    }

    // Where the item sits inside the area's own rectangle.
    function shows(area, item, margin) {
        const p = item.mapToItem(area, 0, 0)
        return p.y >= margin - 0.5 && p.y + item.height <= area.height - margin + 0.5
    }

    function test_tabbingDownThePageScrollsEachButtonIntoSight() {
        const page = createTemporaryObject(pageComponent, testCase, { width: 500, height: 400 })
        waitForRendering(page)
        const last = findChild(page, "button11")
        verify(!shows(page, last, 0), "the last button starts below the fold")
        findChild(page, "button0").forceActiveFocus()
        for (let i = 1; i < 12; ++i) {
            keyClick(Qt.Key_Tab)
            const button = findChild(page, "button" + i)
            verify(button.activeFocus, "button " + i + " has the focus")
            verify(shows(page, button, 12), "button " + i + " is in sight")
        }
        // Going back up, the first shows again.
        findChild(page, "button0").forceActiveFocus()
        verify(shows(page, findChild(page, "button0"), 12))
    }

    function test_aFocusedItemShowsThroughNestedAreas() {
        const outer = createTemporaryObject(nestedComponent, testCase)
        const deep = findChild(outer, "deep")
        const inner = findChild(outer, "inner")
        deep.forceActiveFocus()
        verify(shows(inner, deep, 12))
        verify(shows(outer, deep, 12))
        // Never past the ends.
        verify(outer.contentY >= 0 && outer.contentY <= outer.contentHeight - outer.height)
    }

    Component {
        id: growingComponent
        Flickable {
            id: area
            property alias above: above
            width: 300
            height: 200
            contentHeight: column.height
            clip: true
            FocusInView.enabled: true
            Column {
                id: column
                width: 300
                Rectangle { id: above; width: 300; height: 0 }
                Rectangle { objectName: "field"; width: 300; height: 40; activeFocusOnTab: true }
                Rectangle { objectName: "below"; width: 300; height: 40 }
            }
        }
    }

    // Something put above the focused control, or the area growing shorter, keeps the
    // control in sight; content growing below it moves nothing.
    function test_aFocusedControlPushedDownComesBackIntoSight() {
        const area = createTemporaryObject(growingComponent, testCase)
        const field = findChild(area, "field")
        field.forceActiveFocus()
        compare(area.contentY, 0)
        findChild(area, "below").height = 600
        wait(50)
        compare(area.contentY, 0, "growing below moves nothing")
        area.above.height = 400
        tryVerify(() => shows(area, field, 12), 2000, "pushed down, it comes back into sight")
        const y = area.contentY
        area.height = 100
        tryVerify(() => shows(area, field, 12), 2000, "the area shrank")
        verify(area.contentY > y)
    }

    function test_anAreaWithoutItLeavesTheScrollAlone() {
        const area = createTemporaryObject(plainComponent, testCase)
        findChild(area, "low").forceActiveFocus()
        compare(area.contentY, 0)
    }
}
