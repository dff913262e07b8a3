pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

ColumnLayout {
    spacing: 28
    implicitWidth: 1280

    Item { implicitHeight: 4 }

    GallerySection {
        title: "SD3Card"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample {
            caption: "title and subtitle"
            SD3Card {
                width: 360
                title: "Protection"
                sub: "Every site on your list is blocked on this computer."
                SD3Text { text: "Content"; style: SD3Type.Body }
            }
        }
        GallerySample {
            caption: "with an action"
            SD3Card {
                width: 360
                title: "Your circle"
                sub: "Two people see your alerts."
                clickable: true
                SD3Text { text: "Content"; style: SD3Type.Body }
            }
        }
        GallerySample {
            caption: "action only"
            SD3Card {
                width: 240
                clickable: true
                SD3Text { text: "Only content"; style: SD3Type.Body }
            }
        }
        GallerySample {
            caption: "no header"
            SD3Card {
                width: 240
                SD3Text { text: "Only content"; style: SD3Type.Body }
            }
        }
    }

    GallerySection {
        title: "SD3StatCard"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample {
            caption: "value, unit and note"
            SD3StatCard { width: 260; label: "Blocked today"; value: "128"; unit: "sites"; note: "Up from 96 yesterday" }
        }
        GallerySample {
            caption: "with an action"
            SD3StatCard { width: 260; label: "Streak"; value: "14"; unit: "days"; clickable: true }
        }
        GallerySample {
            caption: "value too wide shrinks"
            SD3StatCard { width: 220; label: "Domains"; value: "1,234,567,890" }
        }
    }

    GallerySection {
        title: "SD3BigButton"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: [["protected", GlowTone.Protected, "lock.shield", "Protection is on", "Everything is working"],
                ["attention", GlowTone.Attention, "exclamationmark.triangle.fill", "Needs attention", "Finish setting up"],
                ["unconfirmed", GlowTone.Unconfirmed, "clock", "Waiting", ""],
                ["neutral", GlowTone.Neutral, "pause.fill", "Paused", "Until 18:00"]]
            GallerySample {
                id: toneSample
                required property var modelData
                caption: "tone " + modelData[0]
                SD3BigButton {
                    width: 280
                    tone: toneSample.modelData[1]
                    systemImage: toneSample.modelData[2]
                    title: toneSample.modelData[3]
                    sub: toneSample.modelData[4]
                }
            }
        }
    }

    GallerySection {
        title: "SD3Button"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        Repeater {
            model: [["primary", SD3ButtonKind.Primary], ["secondary", SD3ButtonKind.Secondary],
                ["text", SD3ButtonKind.Text], ["attention", SD3ButtonKind.Attention]]
            GallerySample {
                id: buttonSample
                required property var modelData
                caption: modelData[0] + " · small · disabled"
                Row {
                    spacing: 12
                    SD3Button { label: "Continue"; kind: buttonSample.modelData[1] }
                    SD3Button { label: "Add"; systemImage: "plus"; kind: buttonSample.modelData[1]; small: true }
                    SD3Button { label: "Disabled"; kind: buttonSample.modelData[1]; disabled: true }
                }
            }
        }
        GallerySample {
            caption: "full width, small"
            SD3Button { width: 400; label: "Send invitation"; full: true; small: true; systemImage: "paperplane" }
        }
    }

    GallerySection {
        title: "SD3Avatar"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample { caption: "size 40"; SD3Avatar { initials: "AB"; size: 40 } }
        GallerySample { caption: "size 64"; SD3Avatar { initials: "MK"; size: 64 } }
        GallerySample { caption: "pending"; SD3Avatar { initials: "JS"; size: 64; pending: true } }
        GallerySample { caption: "photo refused (not https)"; SD3Avatar { initials: "LP"; size: 64; photo: "file:///etc/hostname" } }
    }
    Item { Layout.fillHeight: true }
}
