import QtQuick
import QtTest
import Steward

// Every component loads and has a size: one of its own, from what it shows,
// when it is placed without one; or, for the layers that only fill what they
// are placed on, exactly the size they are given.
TestCase {
    id: testCase
    name: "AllComponents"
    width: 800
    height: 600
    visible: true
    when: windowShown

    function test_loads_data() {
        // [name, what it holds, whether it sizes itself]
        return [
            ["SD3Text", "text: \"Steward\"", true],
            ["SD3Card", "", true],
            ["SD3StatCard", "", true],
            ["SD3BigButton", "", true],
            ["SD3Button", "", true],
            ["SD3Avatar", "", true],
            ["SD3PageHeader", "title: \"Devices\"", true],
            ["SD3List", "title: \"Devices\"; SD3Row { title: \"This computer\" }", true],
            ["SD3Row", "title: \"This computer\"", true],
            ["SD3State", "", true],
            ["SD3Switch", "", true],
            ["SD3TextField", "", true],
            ["SD3Panel", "", true],
            ["SD3PillTabs", "", true],
            ["SD3Appear", "Rectangle { implicitWidth: 50; implicitHeight: 20 }", true],
            ["SD3Glass", "Rectangle { implicitWidth: 50; implicitHeight: 20 }", true],
            ["SymbolIcon", "name: \"link\"", true],
            ["SD2Pill", "", true],
            ["SD2Button", "", true],
            ["SD2Card", "", true],
            ["SD2Avatar", "", true],
            ["SD2Row", "title: \"This computer\"", true],
            ["SD2RowGroup", "title: \"Devices\"; SD2Row { title: \"This computer\" }", true],
            ["SD2SegmentedPicker", "", true],
            ["SD2Dropdown", "", true],
            ["Gallery", "", true],
            ["SD3Page", "", false],
            ["SD3GlowBackdrop", "", false],
            ["SD3PressStyle", "", false],
            ["SD2Divider", "", false],
            ["SD2SelectionIndicator", "", false],
        ].map(([n, body, own]) => ({ tag: n, body: body, own: own }))
    }

    function test_loads(data) {
        const body = [data.body, data.own ? "" : "width: 300; height: 200"].filter(b => b).join("; ")
        const obj = Qt.createQmlObject("import QtQuick\nimport Steward\n" + data.tag + " { " + body + " }",
                                       testCase, data.tag)
        verify(obj !== null)
        waitForRendering(obj)
        if (data.own) {
            verify(obj.implicitWidth > 0, "no width of its own")
            verify(obj.implicitHeight > 0, "no height of its own")
            compare(obj.width, obj.implicitWidth)
            compare(obj.height, obj.implicitHeight)
        } else {
            compare(obj.width, 300)
            compare(obj.height, 200)
        }
        obj.destroy()
    }
}
