pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// A row of segments sharing the width, one per option, with a highlight under the chosen
// one. Clicking a segment writes its option into `selection`; every change of selection,
// from a click or from outside, moves the highlight and restyles the segments with the
// picker's spring. A selection that is not among the options shows no highlight.
Item {
    id: root
    property var options: []
    property var selection
    property real segmentHeight: 34
    // The label of each option, in the options' order; an option without one shows as text.
    property var titles: []
    signal activated(var option)

    readonly property int selectedIndex: options.indexOf(selection)

    // Ideal width: every label at its size with its padding.
    property real _idealWidth: 0
    implicitWidth: _idealWidth + 6
    implicitHeight: segmentHeight + 6

    Accessible.role: Accessible.PageTabList

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: SD2.inset
        border.width: 1.5
        border.color: SD2.outline
    }

    SD2SelectionIndicator {
        id: indicator
        objectName: "indicator"
        // Reading `count` re-evaluates this once the segments exist.
        readonly property Item target: repeater.count > 0 && root.selectedIndex >= 0
                                       ? repeater.itemAt(root.selectedIndex) : null
        visible: target !== null
        cornerRadius: 9
        fill: SD2.card
        borderColor: SD2.outline
        x: target ? segments.x + target.x : 0
        y: 3
        width: target ? target.width : 0
        height: root.segmentHeight
        Behavior on x {
            enabled: indicator.visible
            NumberAnimation { duration: SD3Motion.pickerDuration; easing: SD3Motion.picker }
        }
        Behavior on width {
            enabled: indicator.visible
            NumberAnimation { duration: SD3Motion.pickerDuration; easing: SD3Motion.picker }
        }
    }

    RowLayout {
        id: segments
        x: 3
        y: 3
        width: root.width - 6
        height: root.segmentHeight
        spacing: 4

        Repeater {
            id: repeater
            model: root.options
            delegate: Item {
                id: segment
                objectName: "segment"
                required property var modelData
                required property int index
                readonly property bool selected: segment.index === root.selectedIndex

                implicitWidth: label.implicitWidth + 12
                implicitHeight: root.segmentHeight
                // The segments share the width equally.
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.minimumWidth: 0
                Layout.fillHeight: true
                onImplicitWidthChanged: root.measure()
                Component.onCompleted: root.measure()

                Accessible.role: Accessible.PageTab
                Accessible.name: label.text
                Accessible.selected: selected
                Accessible.onPressAction: root.choose(segment.modelData)

                Text {
                    id: label
                    objectName: "segmentLabel"
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    text: segment.index < root.titles.length ? String(root.titles[segment.index]) : String(segment.modelData)
                    textFormat: Text.PlainText
                    font: SD2Font.body(14, segment.selected ? SD2Font.Bold : SD2Font.Semibold)
                    color: segment.selected ? SD2.text : SD2.text2
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                    Behavior on color {
                        ColorAnimation { duration: SD3Motion.pickerDuration; easing: SD3Motion.picker }
                    }
                }

                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: root.choose(segment.modelData)
                }
                KeyActivation {
                    control: segment
                    onActivated: root.choose(segment.modelData)
                }
                SD3FocusRing {
                    anchors.margins: 1
                    shown: segment.activeFocus
                    controlRadius: 8
                }
            }
        }
    }

    function measure() {
        let w = Math.max(0, repeater.count - 1) * segments.spacing
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item)
                w += item.implicitWidth
        }
        _idealWidth = w
    }

    function choose(option) {
        selection = option
        activated(option)
    }
}
