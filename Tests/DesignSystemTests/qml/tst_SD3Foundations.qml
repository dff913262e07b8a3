import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "SD3Foundations"
    width: 600
    height: 600
    visible: true
    when: windowShown

    Component { id: appear; SD3Appear { index: 3; Rectangle { objectName: "content"; width: 50; height: 20 } } }
    Component {
        id: stillSubtree
        Item {
            property bool sd3StillFrame: true
            property alias appear: a
            SD3Appear { id: a; index: 10; Rectangle { width: 50; height: 20 } }
        }
    }
    Component { id: glow; SD3GlowBackdrop { width: 200; height: 200; centerY: 100; radius: 80 } }
    Component {
        id: glowOnBlack
        Rectangle {
            width: 200; height: 200; color: "black"
            property alias glow: g
            SD3GlowBackdrop { id: g; anchors.fill: parent; centerY: 100; radius: 80; tone: GlowTone.Attention }
        }
    }
    Component {
        id: press
        SD3PressStyle {
            width: 100; height: 60
            pressScale: 0.98
            // A label with a transparent middle.
            Rectangle { width: 10; height: 60; color: "white" }
        }
    }
    Component { id: spy; SignalSpy {} }
    Component { id: nextTurn; Timer { property bool fired: false; interval: 0; running: true; onTriggered: fired = true } }

    function cleanup() {
        SD3Motion.reduceMotion = false
    }

    function test_type_scale_tracking_is_always_set() {
        const sub = SD3Type.font(SD3Type.Subheading)
        compare(sub.letterSpacing, 0)
        compare(SD3Type.font(SD3Type.Stat).letterSpacing, -1)
        compare(SD3Type.font(SD3Type.Stat).pixelSize, 48)
        compare(SD3Type.face(SD3Type.Stat).letterSpacing, 0)
    }

    Component { id: springAnimation; NumberAnimation { easing: SD3Motion.selection; duration: SD3Motion.selectionDuration } }

    function test_springs_reach_animations_as_custom_curves() {
        const a = createTemporaryObject(springAnimation, testCase)
        // QEasingCurve::Custom: the spring's own step response, not a stock curve.
        compare(a.easing.type, 47)
        compare(a.duration, 589)
        compare(SD3Type.styleOf(SD3Type.Stat).fallback, SD3Type.UltraLight)
        compare(SD3Type.styleOf(SD3Type.Label).face, "Urbanist-Medium")
    }

    function test_reduce_motion_shows_the_entrance_end_state() {
        SD3Motion.reduceMotion = true
        const a = createTemporaryObject(appear, testCase)
        compare(a.progress, 1)
        compare(findChild(a, "content").parent.opacity, 1)
    }

    function test_still_frame_shows_the_entrance_end_state() {
        const holder = createTemporaryObject(stillSubtree, testCase)
        compare(holder.appear.progress, 1)
        verify(holder.appear.still)
    }

    function test_entrance_plays_once() {
        const a = createTemporaryObject(appear, testCase)
        compare(a.progress, 0)
        tryCompare(a, "progress", 1, 3000)
    }

    function test_glow_rests_with_reduce_motion() {
        SD3Motion.reduceMotion = true
        const g = createTemporaryObject(glow, testCase, { tone: GlowTone.Protected })
        // The first breath would start on the next turn of the event loop; a
        // timer started after it fires after it.
        const turn = createTemporaryObject(nextTurn, testCase)
        tryVerify(() => turn.fired)
        compare(g.breath, false)
        compare(g.breathPhase, 0)
        g.tone = GlowTone.Neutral
        verify(Qt.colorEqual(g._color, SD3Glow.color(GlowTone.Neutral)))
        compare(g._base, 0.28)
    }

    function test_glow_breathes_otherwise() {
        const g = createTemporaryObject(glow, testCase)
        compare(g.breath, false)
        tryCompare(g, "breath", true)
    }

    function test_glow_pixels_at_the_centre() {
        SD3Motion.reduceMotion = true
        const holder = createTemporaryObject(glowOnBlack, testCase)
        waitForRendering(holder)
        const image = grabImage(holder)
        const c = image.pixel(100, 100)
        // 0.55 × 0.86 of the attention tone at the centre, nothing beyond the radius.
        const tone = SD3Glow.color(GlowTone.Attention)
        fuzzyCompare(c.r, tone.r * 0.55 * 0.86, 0.02)
        fuzzyCompare(c.g, tone.g * 0.55 * 0.86, 0.02)
        compare(image.pixel(5, 5).r, 0)
    }

    function test_press_on_a_transparent_area_counts() {
        const p = createTemporaryObject(press, testCase)
        const activated = createTemporaryObject(spy, testCase, { target: p, signalName: "activated" })
        mousePress(p, 60, 30)
        verify(p.pressed)
        tryCompare(p, "opacity", 0.78)
        mouseRelease(p, 60, 30)
        compare(activated.count, 1)
        tryCompare(p, "scale", 1)
    }
}
