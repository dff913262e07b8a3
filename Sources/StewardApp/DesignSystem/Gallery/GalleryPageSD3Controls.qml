import QtQuick
import QtQuick.Layouts
import Steward

ColumnLayout {
    spacing: 28
    implicitWidth: 1280

    Item { implicitHeight: 4 }

    GallerySection {
        title: "SD3Switch"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample { caption: "off"; SD3Switch { isOn: false } }
        GallerySample { caption: "on"; SD3Switch { isOn: true } }
        GallerySample { caption: "off, locked"; SD3Switch { isOn: false; locked: true } }
        GallerySample { caption: "on, locked"; SD3Switch { isOn: true; locked: true } }
    }

    GallerySection {
        title: "SD3TextField"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample { caption: "placeholder"; SD3TextField { width: 320; placeholder: "Their email address" } }
        GallerySample { caption: "with text"; SD3TextField { width: 320; placeholder: "Name"; text: "Maria Keller" } }
    }

    GallerySection {
        title: "SD3PillTabs"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample {
            caption: "first selected"
            SD3PillTabs {
                items: [{ value: "chat", label: "Chat", systemImage: "bubble.left" },
                    { value: "alerts", label: "Alerts", systemImage: "flag" },
                    { value: "people", label: "People", systemImage: "person.2" }]
                selection: "chat"
            }
        }
        GallerySample {
            caption: "long label"
            SD3PillTabs {
                items: [{ value: 1, label: "Overview", systemImage: "square.grid.2x2" },
                    { value: 2, label: "Reported sites and applications", systemImage: "flag" },
                    { value: 3, label: "People", systemImage: "person.2" }]
                selection: 2
            }
        }
        GallerySample {
            caption: "no match: no pill"
            SD3PillTabs {
                items: [{ value: 1, label: "One", systemImage: "globe" },
                    { value: 2, label: "Two", systemImage: "link" }]
                selection: 9
            }
        }
    }

    GallerySection {
        title: "SD3Panel"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample {
            caption: "title, sub and a form"
            Rectangle {
                width: 480; height: panel.height + 40; color: "#1c1d20"
                SD3Panel {
                    id: panel
                    x: 20; y: 20
                    width: 440
                    title: "Invite a SafeKeeper"
                    sub: "They will hold the password that loosens your protection."
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        SD3TextField { Layout.fillWidth: true; placeholder: "Their email address" }
                        SD3Button { label: "Send invitation"; full: true }
                    }
                }
            }
        }
        GallerySample {
            caption: "title only"
            Rectangle {
                width: 400; height: panel2.height + 40; color: "#1c1d20"
                SD3Panel {
                    id: panel2
                    x: 20; y: 20
                    width: 360
                    title: "Add a site"
                    SD3TextField { width: parent.width; placeholder: "example.com" }
                }
            }
        }
    }
    Item { Layout.fillHeight: true }
}
