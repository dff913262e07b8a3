import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Steward

// One rail button: the section's icon and label, and the "New activity" dot
// when asked for. The selected look (the capsule) is drawn by the rail behind
// the buttons, so it can move from one to the next. A screen reader meets it as
// a tab of the rail's list, selected while its section shows.
T.TabButton {
    id: control
    required property ManagementFrame frame
    required property int section
    property bool showsDot: false
    readonly property bool selected: frame.section === section

    readonly property real rowHeight: 44
    readonly property real iconFrame: 20
    readonly property real iconSize: 18
    readonly property real symbolSize: 16
    // Eight points: a whole, even number of pixels at 100, 125, 150 and 200 %, so the
    // dot, which the layout sets on whole points, is drawn round at each of them.
    readonly property real dotSize: 8
    readonly property color foreground: selected ? SD3.primaryText : SD3.text2
    readonly property bool drawnIcon: section === ManagementFrame.Home
                                      || section === ManagementFrame.Boundaries
                                      || section === ManagementFrame.SafeKeeper
                                      || section === ManagementFrame.Circle

    implicitHeight: control.rowHeight
    leftPadding: Space.xl
    rightPadding: Space.xl
    focusPolicy: Qt.StrongFocus
    // Selected by the frame, not checked by a click.
    checkable: false
    autoExclusive: false
    text: frame.label(section)

    objectName: "nav" + text.replace(/ /g, "")
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected
    // Qt Quick's own press action does not click a templated button.
    Accessible.onPressAction: if (control.enabled) control.clicked()

    onClicked: frame.select(section)

    contentItem: RowLayout {
        spacing: Space.m
        Item {
            Layout.preferredWidth: control.iconFrame
            Layout.preferredHeight: control.iconFrame
            NavIcon {
                visible: control.drawnIcon
                anchors.centerIn: parent
                width: control.iconSize
                height: control.iconSize
                size: control.iconSize
                glyph: control.drawnIcon ? control.section : NavGlyph.Overview
                color: control.foreground
            }
            SymbolIcon {
                visible: !control.drawnIcon
                anchors.centerIn: parent
                name: control.section === ManagementFrame.Devices
                      ? "desktopcomputer.and.macbook" : "person.crop.circle"
                size: control.symbolSize
                weight: Font.Medium
                color: control.foreground
            }
        }
        Text {
            objectName: "label"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: control.text
            textFormat: Text.PlainText
            font: SD3Type.face(control.selected ? SD3Type.Label : SD3Type.Callout)
            color: control.foreground
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
        Rectangle {
            objectName: "activityDot"
            visible: control.showsDot
            implicitWidth: control.dotSize
            implicitHeight: control.dotSize
            radius: control.dotSize / 2
            color: control.selected ? SD3.primaryText : SD3.primary
            Accessible.role: Accessible.Indicator
            Accessible.name: "New activity"
        }
    }

    background: Item {
        // Outside the capsule the rail draws behind the selected button.
        SD3FocusRing {
            shown: control.visualFocus
            controlRadius: control.rowHeight / 2
        }
    }
}
