import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3State"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component { id: chip; SD3State {} }

    function test_height_is_30_whatever_the_text_data() {
        return [
            { tag: "short", label: "On", image: "" },
            { tag: "long", label: "Awaiting review from your SafeKeeper", image: "clock" },
        ]
    }
    function test_height_is_30_whatever_the_text(data) {
        const c = createTemporaryObject(chip, testCase, { label: data.label, systemImage: data.image })
        compare(c.height, 30)
        const label = findChild(c, "label")
        compare(c.implicitWidth, (data.image ? 11 + 6 : 0) + label.implicitWidth + 24)
        verify(Qt.colorEqual(label.color, SD3.text2))
        compare(label.font.letterSpacing, 0)
    }
}
