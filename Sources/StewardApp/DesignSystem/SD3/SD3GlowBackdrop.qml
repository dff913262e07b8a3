import QtQuick
import Steward

// The breathing glow behind a window's content: a radial glow in the tone's colour,
// centred horizontally and `centerY` from the top, that slowly swells and brightens
// forever. With reduce motion it rests, dimmed, and tone or centre changes are instant.
// It takes no pointer events.
Item {
    id: root
    property int tone: GlowTone.Protected
    property real centerY: 200
    property real radius: 400
    // Whether the glow breathes at all once shown. A window that stays open
    // all day turns it off: a breath that never ends redraws the window for ever.
    property bool breathes: true
    // False until shortly after the backdrop is shown; then the breathing starts.
    property bool breath: false
    // 0 at the bottom of a breath, 1 at its top.
    property real breathPhase: 0

    readonly property bool reduceMotion: SD3Motion.reduceMotion

    property color _color: SD3Glow.color(tone)
    property real _base: SD3Glow.base(tone)
    property real _centerY: centerY

    Behavior on _color {
        enabled: !root.reduceMotion
        ColorAnimation { duration: SD3Motion.glowChange; easing: SD3Motion.easeInOut }
    }
    Behavior on _base {
        enabled: !root.reduceMotion
        NumberAnimation { duration: SD3Motion.glowChange; easing: SD3Motion.easeInOut }
    }
    Behavior on _centerY {
        enabled: !root.reduceMotion
        NumberAnimation { duration: SD3Motion.glowChange; easing: SD3Motion.easeOut }
    }

    RadialFill {
        id: glow
        anchors.fill: parent
        color: root._color
        centerX: width / 2
        centerY: root._centerY
        radius: root.radius
        stops: [[0, root._base], [0.35, root._base * 0.45], [0.7, root._base * 0.12], [1, 0]]
        opacity: 0.86 + 0.14 * root.breathPhase
        transform: Scale {
            origin.x: glow.width / 2
            origin.y: root._centerY
            xScale: 1 + 0.06 * root.breathPhase
            yScale: 1 + 0.06 * root.breathPhase
        }
    }

    SequentialAnimation {
        running: root.breath && !root.reduceMotion
        loops: Animation.Infinite
        NumberAnimation {
            target: root; property: "breathPhase"; to: 1
            duration: SD3Motion.breath; easing: SD3Motion.easeInOut
        }
        NumberAnimation {
            target: root; property: "breathPhase"; to: 0
            duration: SD3Motion.breath; easing: SD3Motion.easeInOut
        }
        onRunningChanged: if (!running) root.breathPhase = 0
    }

    // The breath starts once the backdrop is on screen, not while it is being built.
    Timer {
        id: firstBreath
        interval: 0
        onTriggered: root.breath = true
    }

    Component.onCompleted: {
        if (!reduceMotion && breathes)
            firstBreath.start()
    }
}
