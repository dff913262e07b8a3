import QtQuick
import QtTest
import Steward

// The spinner as drawn, on black, at the sizes the app uses: three quarters of a ring
// with the gap at the top left, lit at every size, turning only while running.
TestCase {
    id: testCase
    name: "SD2Spinner"
    width: 200
    height: 200
    visible: true
    when: windowShown

    Component {
        id: onBlack
        Rectangle {
            property alias spinner: s
            width: 60; height: 60; color: "black"
            SD2Spinner { id: s; x: 10; y: 10; color: "white"; running: false }
        }
    }

    // Lit pixels of the spinner's box, by quadrant: [top left, top right, bottom left, bottom right].
    function litByQuadrant(image, size) {
        const counts = [0, 0, 0, 0]
        for (let y = 0; y < size; ++y) {
            for (let x = 0; x < size; ++x) {
                if (image.pixel(10 + x, 10 + y).r > 0.5)
                    counts[(y < size / 2 ? 0 : 2) + (x < size / 2 ? 0 : 1)] += 1
            }
        }
        return counts
    }

    function test_drawsAtEverySize_data() {
        return [ { tag: "16", size: 16 }, { tag: "20", size: 20 }, { tag: "24", size: 24 },
                 { tag: "40", size: 40 } ]
    }
    function test_drawsAtEverySize(data) {
        const holder = createTemporaryObject(onBlack, testCase)
        holder.spinner.size = data.size
        compare(holder.spinner.implicitWidth, data.size)
        waitForRendering(holder)
        const q = litByQuadrant(grabImage(holder), data.size)
        // Each lit quarter holds at least a quarter circle's length of stroke, half as thick.
        const stroke = Math.max(2, data.size / 10)
        const quarter = Math.PI * (data.size - stroke) / 4 * stroke / 2
        for (const i of [1, 2, 3])
            verify(q[i] >= quarter, "quadrant " + i + " lit " + q[i] + " of " + quarter)
        verify(q[0] < q[3] / 2, "the gap at the top left: " + q)
    }

    function sameQuadrants(a, b) { return JSON.stringify(a) === JSON.stringify(b) }
    function test_turnsOnlyWhileRunning() {
        const holder = createTemporaryObject(onBlack, testCase)
        holder.spinner.size = 40
        waitForRendering(holder)
        const still = litByQuadrant(grabImage(holder), 40)
        wait(250)
        verify(sameQuadrants(litByQuadrant(grabImage(holder), 40), still), "at rest it stays put")
        holder.spinner.running = true
        // The gap moves round: some grab shows it outside the top-left quarter.
        tryVerify(() => !sameQuadrants(litByQuadrant(grabImage(holder), 40), still), 3000,
                  "it turns while running")
    }
}
