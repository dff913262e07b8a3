import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Steward

// Lies over the whole wizard while protection is being set up: the window
// dimmed and a card that says what is happening. It takes every click and
// key, so nothing under it can be started twice.
Item {
    id: root
    property string title
    property string text

    // Pointer input stops here.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    Rectangle {
        objectName: "overlayCard"
        anchors.centerIn: parent
        width: card.implicitWidth + 56
        height: card.implicitHeight + 56
        radius: 30
        color: Qt.rgba(SD2.bg.r, SD2.bg.g, SD2.bg.b, 0.92)

        Rectangle {
            anchors.fill: parent
            radius: 30
            color: SD2.card
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1125)
        }

        ColumnLayout {
            id: card
            anchors.centerIn: parent
            spacing: 14

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: root.visible
                implicitWidth: 32
                implicitHeight: 32
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.head(20)
                color: SD2.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 360
                Layout.preferredWidth: Math.min(360, implicitWidth)
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: SD2Font.body(14, SD2Font.Regular)
                color: SD2.text2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Keys stop here too: the overlay holds the focus while it is shown.
    focus: visible
    Keys.onPressed: event => event.accepted = true
    Keys.onReleased: event => event.accepted = true
    Keys.onShortcutOverride: event => event.accepted = true
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
}
