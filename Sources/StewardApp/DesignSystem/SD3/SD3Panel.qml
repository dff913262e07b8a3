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
        anchors.margins: 28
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
            Item {
                objectName: "closeButton"
                implicitWidth: 32
                implicitHeight: 32
                Layout.alignment: Qt.AlignTop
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

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
