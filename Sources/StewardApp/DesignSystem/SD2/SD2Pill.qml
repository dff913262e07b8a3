import QtQuick
import Steward

// A status pill: the status's icon and label (or a label of the caller's) in a capsule,
// filled for alerts, dashed for offline. It keeps its ideal size and never wraps.
Item {
    id: root
    property int status: SD2Status.Active
    property string label
    property bool small: false

    readonly property string shownText: label.length > 0 ? label : SD2Status.label(status)
    readonly property color foreground: SD2Status.foreground(status)

    implicitWidth: row.implicitWidth + 2 * (small ? 10 : 12)
    implicitHeight: row.implicitHeight + 2 * (small ? 3 : 5)
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: shownText

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        radius: height / 2
        color: SD2Status.fill(root.status)
    }
    InsideStroke {
        objectName: "border"
        anchors.fill: parent
        lineWidth: 1.5
        color: SD2Status.border(root.status)
        dashOn: SD2Status.dashed(root.status) ? 3.5 : 0
        dashOff: SD2Status.dashed(root.status) ? 3 : 0
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            name: SD2Status.symbol(root.status)
            size: root.small ? 10 : 11
            weight: Font.DemiBold
            color: root.foreground
        }
        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.shownText
            textFormat: Text.PlainText
            font: SD2Font.body(root.small ? 13 : 14, SD2Font.Semibold)
            color: root.foreground
            Accessible.ignored: true
        }
    }
}
