import QtQuick
import QtQuick.Layouts
import Steward

RowLayout {
    spacing: 32
    implicitWidth: 1280
    implicitHeight: 900

    SD3Page {
        Layout.preferredWidth: 720
        Layout.fillHeight: true
        title: "Boundaries"
        sub: "What this computer blocks, and who can change it."
        maxWidth: 640

        SD3List {
            title: "Protection"
            SD3Row {
                systemImage: "shield.lefthalf.filled"
                title: "Content filter"
                sub: "Blocks adult sites on every browser."
                SD3State { label: "On"; systemImage: "checkmark" }
            }
            SD3Row {
                systemImage: "magnifyingglass"
                title: "SafeSearch"
                SD3Switch { isOn: true }
            }
            SD3Row {
                systemImage: "bolt.horizontal"
                title: "Ad blocking"
                sub: "A long explanation that wraps onto a second line because it is longer than the row is wide, and the row grows taller."
                SD3Switch { isOn: false; locked: true }
            }
            SD3Row {
                systemImage: "person.2"
                title: "Your circle"
                clickable: true
            }
            SD3Row {
                systemImage: "pause.fill"
                title: "Muted row"
                sub: "Icon and title in the secondary colour"
                muted: true
                SD3State { label: "Paused" }
            }
        }

        SD3List {
            SD3Row { systemImage: "laptopcomputer"; title: "A list without a title"; clickable: true }
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 34
        spacing: 20
        GallerySample { caption: "SD3State"; SD3State { label: "Active" } }
        GallerySample { caption: "SD3State with a glyph"; SD3State { label: "Awaiting review"; systemImage: "clock" } }
        GallerySample {
            caption: "SD3PageHeader"
            SD3PageHeader { width: 400; title: "SafeKeeper"; sub: "The person who holds your password." }
        }
        GallerySample {
            caption: "SD3PageHeader without sub"
            SD3PageHeader { width: 400; title: "Devices" }
        }
    }
}
