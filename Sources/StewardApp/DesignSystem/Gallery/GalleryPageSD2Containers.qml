import QtQuick
import QtQuick.Layouts
import Steward

ColumnLayout {
    spacing: 28
    implicitWidth: 1280

    Item { implicitHeight: 4 }

    GallerySection {
        title: "SD2 colour tokens"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: ["bg", "card", "inset", "text", "text2", "outline", "primary", "primaryText",
                "attention", "attentionText", "markGold", "positive", "danger", "info"]
            Swatch { required property string modelData; name: modelData; value: SD2[modelData] }
        }
        Repeater {
            model: ["positive", "danger", "info"]
            Swatch { required property string modelData; name: modelData + " (dark)"; value: SD2.resolve(modelData, true) }
        }
    }

    GallerySection {
        title: "SD2Font"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Column {
            spacing: 6
            Text { text: "head 22 — The heading of a card"; font: SD2Font.head(22); color: SD2.text; textFormat: Text.PlainText }
            Repeater {
                model: [["light", SD2Font.Light], ["regular", SD2Font.Regular], ["medium", SD2Font.Medium],
                    ["semibold", SD2Font.Semibold], ["bold", SD2Font.Bold]]
                Text {
                    required property var modelData
                    text: "body 16 " + modelData[0] + " — Every site on your list is blocked"
                    textFormat: Text.PlainText
                    font: SD2Font.body(16, modelData[1])
                    color: SD2.text
                }
            }
        }
    }

    GallerySection {
        title: "SD2Pill"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: [SD2Status.Active, SD2Status.Attention, SD2Status.Offline, SD2Status.Pending,
                SD2Status.Awaiting, SD2Status.Approved, SD2Status.Declined, SD2Status.Incomplete]
            Column {
                id: pillSample
                required property int modelData
                spacing: 8
                SD2Pill { status: pillSample.modelData }
                SD2Pill { status: pillSample.modelData; small: true }
            }
        }
        SD2Pill { status: SD2Status.Incomplete; label: "Finish on your computer" }
    }

    GallerySection {
        title: "SD2Button"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: [["primary", SD2ButtonKind.Primary], ["secondary", SD2ButtonKind.Secondary], ["plain", SD2ButtonKind.Plain]]
            GallerySample {
                id: buttonSample
                required property var modelData
                caption: modelData[0] + " · small"
                Row {
                    spacing: 12
                    SD2Button { text: "Continue"; kind: buttonSample.modelData[1] }
                    SD2Button { text: "Skip"; kind: buttonSample.modelData[1]; small: true }
                }
            }
        }
    }

    RowLayout {
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        spacing: 24
        ColumnLayout {
            Layout.preferredWidth: 560
            Layout.alignment: Qt.AlignTop
            spacing: 20
            SD2Card {
                title: "Devices"
                subtitle: "Protection on every computer you use."
                action: Component { SD2Button { text: "Add"; kind: SD2ButtonKind.Secondary; small: true } }
                Text { text: "Padded content"; color: SD2.text; font: SD2Font.body(16, SD2Font.Regular); textFormat: Text.PlainText }
            }
            SD2Card {
                padded: false
                subtitle: "A subtitle alone shows no header"
                Text { text: "Unpadded content"; color: SD2.text; font: SD2Font.body(16, SD2Font.Regular); textFormat: Text.PlainText }
            }
            SD2Card {
                title: "Fixed height 160"
                fixedHeight: 160
                fillsHeight: true
                Text { text: "Content at the top"; color: SD2.text; font: SD2Font.body(16, SD2Font.Regular); textFormat: Text.PlainText }
            }
            Row {
                spacing: 16
                SD2Avatar { initials: "AB"; size: 40 }
                SD2Avatar { initials: "MK"; size: 64 }
                SD2Avatar { initials: "LP"; size: 64; photo: "https://invalid.invalid/photo.png" }
            }
            SD2Divider { Layout.fillWidth: true }
        }
        SD2RowGroup {
            Layout.preferredWidth: 560
            Layout.alignment: Qt.AlignTop
            title: "This computer"
            SD2Row { symbol: "laptopcomputer"; title: "MacBook Air"; subtitle: "Protected since March"; SD2Pill { status: SD2Status.Active; small: true } }
            SD2Row { symbol: "wifi.slash"; title: "Old iMac"; subtitle: "Last seen two weeks ago"; muted: true; SD2Pill { status: SD2Status.Offline; small: true } }
            SD2Row { title: "No icon tile"; SD2Button { text: "Open"; kind: SD2ButtonKind.Plain; small: true } }
        }
    }
    Item { Layout.fillHeight: true }
}
