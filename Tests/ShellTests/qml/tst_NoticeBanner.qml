import QtQuick
import QtTest
import Steward

// A banner as drawn on the window's background: the spinner at its right end lights
// pixels at the banner's 20 points.
TestCase {
    id: testCase
    name: "NoticeBanner"
    width: 600
    height: 200
    visible: true
    when: windowShown

    Component {
        id: bannerComponent
        Rectangle {
            property alias banner: b
            property alias trailing: b.trailing
            width: 560
            height: b.height + 40
            color: SD2.bg
            NoticeBanner {
                id: b
                x: 20
                y: 20
                width: 520
                symbol: "arrow.down.circle"
                title: "Downloading the update…"
            }
        }
    }

    function brightness(p) { return p.r + p.g + p.b }

    function test_spinnerIsDrawn() {
        const holder = createTemporaryObject(bannerComponent, testCase,
                                             { trailing: Notices.Spinner })
        const banner = holder.banner
        waitForRendering(holder)
        const image = grabImage(holder)
        // The trailing box: 20 points square, 18 in from the banner's right edge, centred
        // vertically; a pixel is lit when it stands out from the card around it.
        const card = brightness(image.pixel(banner.x + banner.width / 2, banner.y + 4))
        const left = banner.x + banner.width - 18 - 20
        const top = Math.round(banner.y + banner.height / 2 - 10)
        const litIn = (picture) => {
            let lit = 0
            for (let y = top; y < top + 20; ++y) {
                for (let x = left; x < left + 20; ++x) {
                    if (Math.abs(brightness(picture.pixel(x, y)) - card) > 0.9)
                        lit += 1
                }
            }
            return lit
        }
        const lit = litIn(image)
        verify(lit >= 40, "lit pixels in the spinner's box: " + lit)

        // Without a spinner the box is the card's own colour.
        holder.trailing = Notices.None
        waitForRendering(holder)
        compare(litIn(grabImage(holder)), 0)
    }
}
