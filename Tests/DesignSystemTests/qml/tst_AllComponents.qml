import QtQuick
import QtTest
import Steward

// Every component loads and has a size.
TestCase {
    id: testCase
    name: "AllComponents"
    width: 800
    height: 600
    visible: true
    when: windowShown

    function test_loads_data() {
        return [
            "SD3Text", "SD3Card", "SD3StatCard", "SD3BigButton", "SD3Button", "SD3Avatar",
            "SD3PageHeader", "SD3Page", "SD3List", "SD3Row", "SD3State", "SD3Switch",
            "SD3TextField", "SD3Panel", "SD3PillTabs", "SD3GlowBackdrop", "SD3Appear",
            "SD3Glass", "SD3PressStyle", "SymbolIcon", "SD2Pill", "SD2Button", "SD2Card",
            "SD2Avatar", "SD2Divider", "SD2Row", "SD2RowGroup", "SD2SelectionIndicator",
            "SD2SegmentedPicker", "SD2Dropdown", "Gallery"
        ].map(n => ({ tag: n, source: "import Steward\n" + n + " { width: 300; height: 200 }" }))
    }

    function test_loads(data) {
        const obj = Qt.createQmlObject(data.source, testCase, data.tag)
        verify(obj !== null)
        obj.destroy()
    }
}
