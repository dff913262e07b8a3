pragma ComponentBehavior: Bound
import QtQuick
import Steward

// Icon tabs on a glass capsule. The selected tab widens to show its label and a pill in
// the primary colour glides to it with the selection spring (at once with reduce motion).
// `items` is a list of {value, label, systemImage}; clicking a tab writes its value into
// `selection`, also when it is already selected.
Item {
    id: root
    property var items: []
    property var selection
    signal activated(var value)

    readonly property bool reduceMotion: SD3Motion.reduceMotion
    readonly property int selectedIndex: {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === selection)
                return i
        }
        return -1
    }

    // The widths the tabs settle at; the pill is placed from these so it glides in step
    // with the tabs' own change of width.
    function settledWidth(i) {
        if (i !== selectedIndex)
            return 44
        return Math.max(44, 16 + 8 + labelMetrics.advance(items[i].label) + 36)
    }
    function settledX(i) {
        let x = 5
        for (let j = 0; j < i; ++j)
            x += settledWidth(j) + 4
        return x
    }

    implicitWidth: tabs.implicitWidth + 10
    implicitHeight: 50
    height: 50

    FontMetrics {
        id: labelMetrics
        font: SD3Type.face(SD3Type.Label)
        function advance(s) {
            // Reading `height` ties the callers' bindings to the font.
            return height > 0 ? Math.ceil(advanceWidth(s)) : 0
        }
    }

    SD3Glass {
        anchors.fill: parent
        radius: 999
        sheen: SD3Sheen.NoSheen
        Item {}
    }

    Rectangle {
        id: pill
        objectName: "pill"
        visible: root.selectedIndex >= 0
        property real targetX: root.selectedIndex >= 0 ? root.settledX(root.selectedIndex) : 0
        property real targetWidth: root.selectedIndex >= 0 ? root.settledWidth(root.selectedIndex) : 0
        x: targetX
        y: 5
        width: targetWidth
        height: 40
        radius: height / 2
        color: SD3.primary
        Behavior on x {
            enabled: !root.reduceMotion && pill.visible
            NumberAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
        }
        Behavior on width {
            enabled: !root.reduceMotion && pill.visible
            NumberAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
        }
    }

    Row {
        id: tabs
        x: 5
        y: 5
        spacing: 4

        Repeater {
            model: root.items
            delegate: Item {
                id: tab
                objectName: "tab"
                required property var modelData
                required property int index
                readonly property bool on: tab.index === root.selectedIndex
                readonly property color foreground: on ? SD3.primaryText : SD3.text2

                width: root.settledWidth(tab.index)
                height: 40
                clip: true
                Behavior on width {
                    enabled: !root.reduceMotion
                    NumberAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
                }

                Accessible.role: Accessible.PageTab
                Accessible.name: tab.modelData.label
                Accessible.selected: on
                Accessible.onPressAction: root.choose(tab.modelData.value)

                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tab.modelData.systemImage
                        size: 16
                        color: tab.foreground
                        Behavior on color {
                            enabled: !root.reduceMotion
                            ColorAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
                        }
                    }
                    Text {
                        objectName: "tabLabel"
                        visible: tab.on
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.label
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        font: SD3Type.face(SD3Type.Label)
                        color: tab.foreground
                    }
                }

                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: root.choose(tab.modelData.value)
                }
                KeyActivation {
                    control: tab
                    onActivated: root.choose(tab.modelData.value)
                }
                // Inside the tab's edge: the tab clips what it draws.
                SD3FocusRing {
                    anchors.margins: 1
                    shown: tab.activeFocus
                    controlRadius: 19
                }
            }
        }
    }

    function choose(value) {
        selection = value
        activated(value)
    }
}
