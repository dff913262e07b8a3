import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Steward

// An area that holds no controls takes the focus while it has more to show, and
// scrolls by the arrows, Page Up and Down, Home and End, never past its ends.
TestCase {
    id: testCase
    name: "KeyScroll"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component {
        id: areaComponent
        Item {
            property alias area: area
            property alias before: before
            width: 300
            height: 300
            Rectangle { id: before; width: 40; height: 20; activeFocusOnTab: true }
            Flickable {
                id: area
                y: 30
                width: 300
                height: 200
                contentHeight: 1000
                clip: true
                KeyScroll.enabled: true
            }
        }
    }

    Component {
        id: listComponent
        ListView {
            width: 300
            height: 200
            model: 40
            clip: true
            KeyScroll.enabled: true
            delegate: Rectangle { required property int index; width: 300; height: 20 + index % 3 * 10 }
        }
    }

    function test_theKeysScrollAndStopAtTheEnds() {
        const holder = createTemporaryObject(areaComponent, testCase)
        const area = holder.area
        verify(area.KeyScroll.scrollable)
        holder.before.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(area.activeFocus, "Tab reaches the area")
        keyClick(Qt.Key_Down)
        compare(area.contentY, 40)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(area.contentY, 0, "never above the top")
        keyClick(Qt.Key_PageDown)
        compare(area.contentY, 160, "a page less a line")
        keyClick(Qt.Key_End)
        compare(area.contentY, 800)
        keyClick(Qt.Key_PageDown)
        compare(area.contentY, 800, "never past the end")
        keyClick(Qt.Key_PageUp)
        compare(area.contentY, 640)
        keyClick(Qt.Key_Home)
        compare(area.contentY, 0)
        // A key with a modifier is not the area's.
        keyClick(Qt.Key_Down, Qt.ControlModifier)
        compare(area.contentY, 0)
    }

    function test_anAreaWithNothingMoreToShowIsNoStop() {
        const holder = createTemporaryObject(areaComponent, testCase)
        const area = holder.area
        area.contentHeight = 150
        verify(!area.KeyScroll.scrollable)
        verify(!area.activeFocusOnTab)
        holder.before.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(!area.activeFocus)
        area.contentHeight = 400
        verify(area.KeyScroll.scrollable)
        verify(area.activeFocusOnTab)
    }

    function test_aListOfUnevenRowsReachesBothEnds() {
        const list = createTemporaryObject(listComponent, testCase)
        list.forceActiveFocus()
        keyClick(Qt.Key_End)
        tryVerify(() => list.atYEnd, 2000, "End reaches the last row")
        keyClick(Qt.Key_PageUp)
        verify(!list.atYEnd)
        keyClick(Qt.Key_Home)
        tryVerify(() => list.atYBeginning, 2000, "Home reaches the first row")
        keyClick(Qt.Key_Down)
        verify(!list.atYBeginning)
    }
}
