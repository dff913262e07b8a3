import QtQuick
import Steward

// An on/off switch, 50 × 28. Clicking flips `isOn` with the selection spring (whatever the
// reduce-motion setting); a locked switch can be clicked but changes nothing and shows a
// lock on its knob. A value changed from outside is drawn in place without animation.
Item {
    id: root
    property bool isOn: false
    property bool locked: false
    // What the switch controls, for assistive technology only.
    property string label
    signal toggled(bool on)

    readonly property string accessibleValue: isOn ? "On" : "Off"
    readonly property string accessibleHint: locked ? "Can\u2019t be changed here" : ""
    property bool _animate: false

    implicitWidth: 50
    implicitHeight: 28
    width: 50
    height: 28

    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.name: label
    Accessible.description: accessibleHint
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: activate()

    KeyActivation {
        control: root
        onActivated: root.activate()
    }
    SD3FocusRing {
        shown: root.activeFocus
        controlRadius: 14
    }

    function activate() {
        if (locked)
            return
        _animate = true
        isOn = !isOn
        _animate = false
        toggled(isOn)
    }

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: root.isOn ? SD3.primary : SD3.inset
        border.width: 1
        border.color: root.isOn ? SD3.clear : SD3.buttonBorder
        Behavior on color {
            enabled: root._animate
            ColorAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
        }
        Behavior on border.color {
            enabled: root._animate
            ColorAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
        }
    }

    Rectangle {
        id: knob
        objectName: "knob"
        width: 22
        height: 22
        radius: 11
        y: 3
        x: root.isOn ? root.width - width - 3 : 3
        color: root.isOn ? SD3.primaryText : SD3.text2
        Behavior on x {
            enabled: root._animate
            NumberAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
        }
        Behavior on color {
            enabled: root._animate
            ColorAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
        }

        SymbolIcon {
            objectName: "lock"
            visible: root.locked
            anchors.centerIn: parent
            name: "lock.fill"
            size: 9
            weight: Font.Bold
            color: root.isOn ? SD3.primary : SD3.bg
            Behavior on color {
                enabled: root._animate
                ColorAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
            }
        }
    }

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: root.activate()
    }
}
