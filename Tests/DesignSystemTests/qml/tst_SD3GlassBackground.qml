import QtQuick
import QtTest
import Steward

// The glass surface as drawn, on black: fill, sheen corner and hairline.
TestCase {
    id: testCase
    name: "SD3GlassBackground"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: onBlack
        Rectangle {
            width: 200; height: 100; color: "black"
            property alias glass: g
            SD3GlassBackground { id: g; anchors.fill: parent; radius: 26 }
        }
    }

    function brightness(p) { return p.r + p.g + p.b }

    function test_sheen_data() {
        return [
            { tag: "none", sheen: SD3Sheen.NoSheen },
            { tag: "topLeft", sheen: SD3Sheen.TopLeft },
            { tag: "bottomRight", sheen: SD3Sheen.BottomRight },
        ]
    }
    function test_sheen(data) {
        const holder = createTemporaryObject(onBlack, testCase)
        holder.glass.sheen = data.sheen
        waitForRendering(holder)
        const image = grabImage(holder)
        const nearTopLeft = brightness(image.pixel(30, 20))
        const nearBottomRight = brightness(image.pixel(170, 80))
        const middle = image.pixel(100, 50)
        if (data.sheen === SD3Sheen.NoSheen) {
            // Only the card fill: white at 4.5 % over black, the same everywhere inside.
            compare(nearTopLeft, nearBottomRight)
            fuzzyCompare(middle.r, 0.045, 0.006)
        } else if (data.sheen === SD3Sheen.TopLeft) {
            verify(nearTopLeft > nearBottomRight)
        } else {
            verify(nearBottomRight > nearTopLeft)
        }
        // Outside the rounded corner nothing is drawn; the hairline is inside the edge.
        compare(brightness(image.pixel(1, 1)), 0)
        verify(image.pixel(100, 0).r > middle.r)
    }
}
