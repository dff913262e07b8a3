import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Avatar"
    width: 300
    height: 300
    visible: true
    when: windowShown

    Component { id: avatar; SD3Avatar { initials: "AB"; size: 40 } }

    function test_initials_size_follows_the_diameter_data() {
        return [
            { tag: "40", size: 40, pixel: 14 },
            { tag: "64", size: 64, pixel: 23 },
        ]
    }
    function test_initials_size_follows_the_diameter(data) {
        const a = createTemporaryObject(avatar, testCase, { size: data.size })
        compare(a.width, data.size)
        compare(findChild(a, "initials").font.pixelSize, data.pixel)
    }

    function test_ring_data() {
        return [
            { tag: "member", pending: false, color: SD3.ring, dash: 0, name: "AB" },
            { tag: "pending", pending: true, color: SD3.ringStrong, dash: 3, name: "AB, invitation sent" },
        ]
    }
    function test_ring(data) {
        const a = createTemporaryObject(avatar, testCase, { pending: data.pending })
        const ring = findChild(a, "ring")
        verify(Qt.colorEqual(ring.color, data.color))
        compare(ring.dashOn, data.dash)
        compare(ring.dashOff, data.dash)
        compare(ring.lineWidth, 1)
        compare(a.Accessible.name, data.name)
    }

    function test_non_https_photo_is_never_loaded() {
        const a = createTemporaryObject(avatar, testCase, { photo: "file:///etc/hostname" })
        compare(findChild(a, "photo").ready, false)
        verify(findChild(a, "initials").visible)
    }
}
