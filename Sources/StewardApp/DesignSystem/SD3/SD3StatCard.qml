import QtQuick
import QtQuick.Layouts
import Steward

// A statistic on the glass surface: its label at the top, the value (with an optional
// unit) and an optional note pushed to the bottom; at least 160 tall. When `clickable` the
// whole card is a button.
Item {
    id: root
    property string label
    property string value
    property string unit
    property string note
    // A clickable card is a button and emits `activated`.
    property bool clickable: false
    signal activated

    readonly property string accessibleLabel: label + ": " + value + (unit.length > 0 ? " " + unit : "")

    implicitWidth: column.implicitWidth + 44
    implicitHeight: Math.max(160, column.implicitHeight + 44)
    Layout.fillWidth: true

    Accessible.role: clickable ? Accessible.Button : Accessible.Grouping
    Accessible.name: clickable ? accessibleLabel : ""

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
                    anchors.margins: 22
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        SD3Text {
                            text: root.label
                            style: SD3Type.Callout
                            color: SD3.text2
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            wrapMode: Text.Wrap
                        }
                        SymbolIcon {
                            objectName: "arrow"
                            visible: root.clickable
                            Layout.alignment: Qt.AlignTop
                            Layout.leftMargin: 8
                            name: "arrow.up.right"
                            size: 15
                            weight: Font.Light
                            color: SD3.text2
                        }
                    }

                    Item {
                        Layout.fillHeight: true
                        Layout.minimumHeight: 24
                    }

                    RowLayout {
                        objectName: "valueRow"
                        Layout.fillWidth: true
                        spacing: 6
                        SD3Text {
                            id: valueText
                            objectName: "value"
                            text: root.value
                            style: SD3Type.Stat
                            color: SD3.text
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.round(SD3Type.styleOf(SD3Type.Stat).size * 0.6)
                            Layout.alignment: Qt.AlignBaseline
                            Layout.fillWidth: unitText.visible ? false : true
                            Layout.maximumWidth: column.width - (unitText.visible ? unitText.implicitWidth + 6 : 0)
                        }
                        SD3Text {
                            id: unitText
                            visible: root.unit.length > 0
                            text: root.unit
                            style: SD3Type.Callout
                            color: SD3.text2
                            Layout.alignment: Qt.AlignBaseline
                        }
                        Item { Layout.fillWidth: unitText.visible }
                    }

                    SD3Text {
                        objectName: "note"
                        visible: root.note.length > 0
                        text: root.note
                        style: SD3Type.Caption
                        color: SD3.text2
                        Layout.topMargin: 2
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
