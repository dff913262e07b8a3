import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Steward

// One rail button: the section's icon and label, and the "New activity" dot
// when asked for. The selected look (the capsule) is drawn by the rail behind
// the buttons, so it can move from one to the next.
T.AbstractButton {
    id: control
    required property ManagementFrame frame
    required property int section
    property bool showsDot: false
    readonly property bool selected: frame.section === section

    readonly property color foreground: selected ? SD3.primaryText : SD3.text2
    readonly property bool drawnIcon: section === ManagementFrame.Home
                                      || section === ManagementFrame.Boundaries
                                      || section === ManagementFrame.SafeKeeper
                                      || section === ManagementFrame.Circle

    implicitHeight: 44
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    text: frame.label(section)

    objectName: "nav" + text.replace(/ /g, "")
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.selected: selected

    onClicked: frame.select(section)

    contentItem: RowLayout {
        spacing: 12
        Item {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            NavIcon {
                visible: control.drawnIcon
                anchors.centerIn: parent
                width: 18
                height: 18
                size: 18
                glyph: control.drawnIcon ? control.section : NavGlyph.Overview
                color: control.foreground
            }
            SymbolIcon {
                visible: !control.drawnIcon
                anchors.centerIn: parent
                name: control.section === ManagementFrame.Devices
                      ? "desktopcomputer.and.macbook" : "person.crop.circle"
                size: 16
                weight: Font.Medium
                color: control.foreground
            }
        }
        Text {
            objectName: "label"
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
            implicitWidth: 7
            implicitHeight: 7
            radius: 3.5
            color: control.selected ? SD3.primaryText : SD3.primary
            Accessible.role: Accessible.Indicator
            Accessible.name: "New activity"
        }
    }

    background: Item {
        // Outside the capsule the rail draws behind the selected button.
        SD3FocusRing {
            shown: control.visualFocus
            controlRadius: 22
        }
    }
}
