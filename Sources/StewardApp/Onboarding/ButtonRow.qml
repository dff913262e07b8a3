import QtQuick
import QtQuick.Layouts
import Steward

// "Back" and a step's primary button sharing a row equally. A primary button
// whose condition fails is drawn faded and does nothing.
RowLayout {
    id: root
    property string backTitle: "Back"
    property string primaryTitle
    property bool primaryEnabled: true
    property string name: "step"
    readonly property alias backButton: back
    readonly property alias primaryButton: primary
    signal backClicked()
    signal primaryClicked()

    spacing: Space.m
    Layout.fillWidth: true
    Layout.topMargin: Space.xxs

    SD2Button {
        id: back
        objectName: root.name + ".back"
        Layout.fillWidth: true
        // The two share the row equally, whatever their labels: a label longer than
        // half the row takes a second line.
        Layout.preferredWidth: 1
        text: root.backTitle
        kind: SD2ButtonKind.Secondary
        onClicked: root.backClicked()
    }
    SD2Button {
        id: primary
        objectName: root.name + ".primary"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        text: root.primaryTitle
        kind: SD2ButtonKind.Primary
        enabled: root.primaryEnabled
        opacity: enabled ? (down ? SD2.pressedOpacity : 1) : SD2.disabledOpacity
        onClicked: root.primaryClicked()
    }
}
