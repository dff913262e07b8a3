import QtQuick
import Steward

// Press feedback of a clickable surface: the children dim and shrink while pressed. The
// whole rectangle takes clicks, transparent parts included. Put it where the drawing goes
// and lay the drawing out inside it.
Item {
    id: root
    property real pressScale: 0.98
    property bool active: true
    readonly property bool pressed: tap.pressed
    signal activated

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
        onTapped: root.activated()
    }
}
