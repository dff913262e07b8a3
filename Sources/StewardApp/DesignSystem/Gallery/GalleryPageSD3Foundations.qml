pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

ColumnLayout {
    spacing: 28
    implicitWidth: 1280

    Item { implicitHeight: 4 }

    GallerySection {
        title: "SD3 colour tokens"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: ["bg", "card", "inset", "text", "text2", "outline", "primary", "primaryText",
                "danger", "attention", "attentionText", "markGold", "hairline", "divider",
                "buttonBorder", "ring", "ringStrong"]
            Swatch { required property string modelData; name: modelData; value: SD3[modelData] }
        }
    }

    GallerySection {
        title: "Glow tones"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: [["protected", GlowTone.Protected], ["attention", GlowTone.Attention],
                ["unconfirmed", GlowTone.Unconfirmed], ["neutral", GlowTone.Neutral]]
            GallerySample {
                id: glowSample
                required property var modelData
                caption: "SD3GlowBackdrop " + modelData[0]
                Rectangle {
                    width: 260; height: 150; color: SD3.bg; clip: true
                    border.width: 1; border.color: SD3.divider
                    SD3GlowBackdrop {
                        anchors.fill: parent
                        tone: glowSample.modelData[1]
                        centerY: 75
                        radius: 130
                    }
                }
            }
        }
    }

    GallerySection {
        title: "Type scale"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Column {
            spacing: 6
            Repeater {
                model: ["largeTitle", "title", "heading", "subheading", "stat", "body",
                    "bodyStrong", "label", "callout", "calloutStrong", "caption", "captionStrong"]
                SD3Text {
                    required property string modelData
                    required property int index
                    style: index
                    text: modelData + " — " + SD3Type.styleOf(index).face + " "
                          + SD3Type.styleOf(index).size + " · 0123456789"
                    color: index % 2 ? SD3.text2 : SD3.text
                }
            }
        }
    }

    GallerySection {
        title: "Glass surface"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: [["topLeft", SD3Sheen.TopLeft], ["bottomRight", SD3Sheen.BottomRight], ["none", SD3Sheen.NoSheen]]
            GallerySample {
                id: sheenSample
                required property var modelData
                caption: "SD3GlassBackground radius 26, sheen " + modelData[0]
                SD3GlassBackground { width: 240; height: 120; radius: 26; sheen: sheenSample.modelData[1] }
            }
        }
        GallerySample {
            caption: "capsule (radius 999)"
            SD3GlassBackground { width: 240; height: 60; radius: 999; sheen: SD3Sheen.TopLeft }
        }
    }

    GallerySection {
        title: "Symbols"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: Symbols.all
            delegate: Column {
                id: symbol
                required property string modelData
                spacing: 4
                width: 96
                SymbolIcon { name: symbol.modelData; size: 22; color: SD3.text; anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    width: 96
                    text: symbol.modelData
                    textFormat: Text.PlainText
                    color: SD3.outline
                    font.pixelSize: 9
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideMiddle
                }
            }
        }
    }
    Item { Layout.fillHeight: true }
}
