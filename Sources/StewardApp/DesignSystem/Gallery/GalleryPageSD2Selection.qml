import QtQuick
import QtQuick.Layouts
import Steward

ColumnLayout {
    spacing: 28
    implicitWidth: 1280
    implicitHeight: 640
    // The open list is shown only while this page is.
    onVisibleChanged: openDropdown.open = visible

    Item { implicitHeight: 4 }

    GallerySection {
        title: "SD2SegmentedPicker"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample {
            caption: "B chosen"
            SD2SegmentedPicker { width: 420; options: ["Daily", "Weekly", "Monthly"]; selection: "Weekly" }
        }
        GallerySample {
            caption: "selection not among the options"
            SD2SegmentedPicker { width: 420; options: ["One", "Two"]; selection: "Three" }
        }
        GallerySample {
            caption: "long label shrinks, then is cut"
            SD2SegmentedPicker { width: 300; options: ["Short", "A much longer label here"]; selection: "Short" }
        }
    }

    GallerySection {
        title: "SD2Dropdown"
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        GallerySample {
            caption: "closed"
            SD2Dropdown { width: 260; options: ["Every day", "Every week", "Never"]; selection: "Every week" }
        }
        GallerySample {
            caption: "open"
            Item {
                width: 260; height: 200
                SD2Dropdown {
                    id: openDropdown
                    width: 260
                    options: ["Every day", "Every week", "Never"]
                    selection: "Every week"
                }
            }
        }
    }
    Item { Layout.fillHeight: true }
}
