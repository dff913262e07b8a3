import QtQuick
import QtQuick.Layouts
import Steward

// A card on the glass surface: an optional header (title, subtitle, and an arrow when the
// card is clickable) over the caller's content, with 24 of padding. When `clickable` the
// whole card is a button.
Item {
    id: root
    property string title
    property string sub
    // A clickable card is a button: it draws an arrow and emits `activated`.
    property bool clickable: false
    signal activated
    default property alias content: body.data

    readonly property bool hasHeader: title.length > 0 || sub.length > 0 || clickable

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48
    Layout.fillWidth: true

    Accessible.role: clickable ? Accessible.Button : Accessible.Grouping
    Accessible.name: title
    // A button does not show its inner texts to a screen reader: the line under
    // the title is its description.
    Accessible.description: clickable ? sub : ""

    // Only a clickable one answers assistive technology's press: one that is not offers none.
    Connections {
        target: root.clickable ? root.Accessible : null
        function onPressAction() { surface.activate() }
    }

    SD3PressStyle {
        id: surface
        anchors.fill: parent
        pressScale: 0.98
        active: root.clickable
        focusRadius: 26
        onActivated: root.activated()

        SD3Glass {
            anchors.fill: parent
            radius: 26
            sheen: SD3Sheen.TopLeft

            Item {
                ColumnLayout {
                    id: column
                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 14

                    RowLayout {
                        objectName: "header"
                        visible: root.hasHeader
                        Layout.fillWidth: true
                        spacing: 12

                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            Layout.fillWidth: true
                            spacing: 4
                            SD3Text {
                                visible: root.title.length > 0
                                text: root.title
                                style: SD3Type.Heading
                                color: SD3.text
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                            }
                            SD3Text {
                                visible: root.sub.length > 0
                                text: root.sub
                                style: SD3Type.Callout
                                color: SD3.text2
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                            }
                        }
                        SymbolIcon {
                            objectName: "arrow"
                            visible: root.clickable
                            Layout.alignment: Qt.AlignTop | Qt.AlignRight
                            name: "arrow.up.right"
                            size: 15
                            weight: Font.Light
                            color: SD3.text2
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
        }
    }
}
