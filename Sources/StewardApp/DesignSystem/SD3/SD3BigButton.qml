import QtQuick
import QtQuick.Layouts
import Steward

// A wide capsule button on the glass surface: a glowing icon disc in the tone's colour,
// a title and an optional subtitle.
Item {
    id: root
    property string systemImage
    property string title
    property string sub
    property int tone: GlowTone.Protected
    signal clicked

    implicitWidth: row.implicitWidth + 10 + 28
    implicitHeight: row.implicitHeight + 20
    Layout.fillWidth: true

    Accessible.role: Accessible.Button
    Accessible.name: sub.length > 0 ? title + ". " + sub : title
    Accessible.onPressAction: surface.activate()

    SD3PressStyle {
        id: surface
        anchors.fill: parent
        pressScale: 0.98
        focusRadius: height / 2
        onActivated: root.clicked()

        SD3Glass {
            anchors.fill: parent
            radius: 999
            sheen: SD3Sheen.TopLeft

            Item {
                RowLayout {
                    id: row
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    anchors.rightMargin: 28
                    spacing: 18

                    Item {
                        objectName: "disc"
                        implicitWidth: 68
                        implicitHeight: 68
                        RadialFill {
                            anchors.fill: parent
                            color: SD3Glow.color(root.tone)
                            centerX: 34
                            centerY: 34
                            radius: 34
                            stops: [[0, 0.85], [0.6, 0.25], [1, 0]]
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: root.systemImage
                            size: 22
                            weight: Font.Light
                            color: SD3.text
                        }
                    }

                    ColumnLayout {
                        spacing: 3
                        Layout.fillWidth: true
                        SD3Text {
                            text: root.title
                            style: SD3Type.BodyStrong
                            color: SD3.text
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                        }
                        SD3Text {
                            visible: root.sub.length > 0
                            text: root.sub
                            style: SD3Type.Caption
                            color: SD3.text2
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
