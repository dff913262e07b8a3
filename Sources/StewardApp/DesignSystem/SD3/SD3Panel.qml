import QtQuick
import QtQuick.Layouts
import Steward

// The dark panel that holds a small form: title, optional explanation and a close button
// (also Escape), over the caller's content, 28 of padding, at a fixed width. It never
// closes itself: `close` asks the caller to.
Rectangle {
    id: root
    property string title
    property string sub
    default property alias content: body.data
    // Descendants that follow the appearance read this: the panel is always dark.
    readonly property bool darkAppearance: true
    signal close

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 56
    color: SD3.bg

    readonly property real padding: 28
    readonly property real closeSize: 32

    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Accessible.description: sub

    Shortcut {
        enabled: root.visible
        sequence: "Escape"
        onActivated: root.close()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: root.padding
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                SD3Text {
                    objectName: "title"
                    text: root.title
                    style: SD3Type.Heading
                    color: SD3.text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                SD3Text {
                    objectName: "sub"
                    visible: root.sub.length > 0
                    text: root.sub
                    style: SD3Type.Callout
                    color: SD3.text2
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
            Item {
                Layout.minimumWidth: 12
                Layout.preferredWidth: 12
            }
            // The close button's room; the button comes after the content, so the first
            // Tab lands on the panel's first control and Close is the last stop.
            Item {
                implicitWidth: root.closeSize
                implicitHeight: root.closeSize
                Layout.alignment: Qt.AlignTop
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    Item {
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: root.padding
        width: root.closeSize
        height: root.closeSize
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        Accessible.onPressAction: root.close()

        SD3PressStyle {
            anchors.fill: parent
            pressScale: 0.94
            focusRadius: width / 2
            onActivated: root.close()
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: SD3.inset
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: "xmark"
                size: 13
                color: SD3.text
            }
        }
    }
}
