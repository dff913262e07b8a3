import QtQuick
import Steward

// Press feedback of a clickable surface: the children dim and shrink while pressed. The
// whole rectangle takes clicks, transparent parts included. Put it where the drawing goes
// and lay the drawing out inside it. The keyboard reaches the surface's control (its
// parent, which carries the accessible name): Tab stops on it while `active`, Space,
// Return and Enter activate it, and the focus ring shows around it. Assistive
// technology's press calls `activate()`, as a click does.
Item {
    id: root
    property real pressScale: 0.98
    property bool active: true
    // The corner radius of the drawn shape, which the focus ring follows, and
    // how far outside the shape the ring is drawn (negative: inside it, for a
    // row of a list whose neighbours touch it).
    property real focusRadius: 16
    property real focusOutset: 3
    readonly property bool pressed: tap.pressed
    signal activated

    function activate() {
        keys.activate()
    }

    opacity: pressed ? SD3.pressedOpacity : 1
    scale: pressed ? pressScale : 1
    Behavior on opacity {
        NumberAnimation { duration: SD3Motion.press; easing: SD3Motion.easeOut }
    }
    Behavior on scale {
        NumberAnimation { duration: SD3Motion.press; easing: SD3Motion.easeOut }
    }

    TapHandler {
        id: tap
        enabled: root.active
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: keys.activate()
    }

    KeyActivation {
        id: keys
        control: root.parent
        active: root.active && root.enabled && root.visible
        onActivated: root.activated()
    }

    SD3FocusRing {
        objectName: "focusRing"
        z: 1
        anchors.margins: -root.focusOutset
        shown: keys.active && root.parent !== null && root.parent.activeFocus
        controlRadius: root.focusRadius
    }
}
