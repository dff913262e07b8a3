pragma ComponentBehavior: Bound
import QtQuick
import Steward

// Every brand drawing in its states, still (no drawing here animates on its
// own), for the design gallery and its offscreen pictures.
Rectangle {
    id: root

    color: SD3.bg
    implicitWidth: content.implicitWidth + 64
    implicitHeight: content.implicitHeight + 64

    component Caption: Text {
        color: SD3.text2
        font: BrandFonts.font("Urbanist-Medium", 15, Font.Medium)
        textFormat: Text.PlainText
    }

    component Section: Column {
        property alias title: caption.text
        spacing: 12
        Caption {
            id: caption
            color: SD3.text
            font: BrandFonts.font("Urbanist-Regular", 22, Font.Normal)
        }
    }

    Column {
        id: content
        x: 32
        y: 32
        spacing: 36

        Section {
            title: "Mark"
            Row {
                spacing: 32
                Repeater {
                    model: [
                        { state: ProtectionState.Online, name: "online" },
                        { state: ProtectionState.Problem, name: "problem" },
                        { state: ProtectionState.Offline, name: "offline" }
                    ]
                    Column {
                        id: markState
                        required property var modelData
                        spacing: 8
                        Row {
                            spacing: 20
                            StewardMarkView { size: 96; state: markState.modelData.state }
                            StewardMarkView {
                                anchors.bottom: parent.bottom
                                size: 40
                                state: markState.modelData.state
                            }
                            StewardMarkView {
                                anchors.bottom: parent.bottom
                                size: 20
                                state: markState.modelData.state
                            }
                        }
                        Caption { text: markState.modelData.name }
                    }
                }
            }
        }

        Section {
            title: "Application icon and menu-bar image"
            Row {
                spacing: 32
                StewardMarkImageItem {
                    kind: StewardMarkImageItem.AppIcon
                    size: 128
                    width: 128
                    height: 128
                }
                Rectangle {
                    width: 128
                    height: 40
                    radius: 8
                    color: "#E6E6E6"
                    anchors.verticalCenter: parent.verticalCenter
                    StewardMarkImageItem {
                        anchors.centerIn: parent
                        kind: StewardMarkImageItem.MenuBar
                        size: 18
                        width: 18
                        height: 18
                    }
                }
            }
        }

        Section {
            title: "Intro"
            Row {
                spacing: 4
                Repeater {
                    model: [0, 0.3, 0.6, 0.8, 1]
                    Column {
                        id: introFrame
                        required property real modelData
                        spacing: 4
                        StewardMarkIntro {
                            progress: introFrame.modelData
                            size: 72
                            travel: 170
                            spread: 2
                            reservesTravelRoom: true
                        }
                        Caption {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "progress " + introFrame.modelData
                        }
                    }
                }
            }
        }

        Section {
            title: "Wordmark"
            Column {
                spacing: 16
                StewardWordmark { height: 56; color: SD3.text }
                StewardWordmark { height: 30; color: SD3.markGold }
            }
        }

        Section {
            title: "Navigation icons"
            Column {
                spacing: 16
                Repeater {
                    model: [32, 24, 12]
                    Row {
                        id: glyphRow
                        required property int modelData
                        spacing: 24
                        Repeater {
                            model: [NavGlyph.Overview, NavGlyph.Boundaries, NavGlyph.Guidance, NavGlyph.Circle]
                            NavIcon {
                                required property int modelData
                                glyph: modelData
                                size: glyphRow.modelData
                                color: SD3.text
                            }
                        }
                    }
                }
            }
        }

        Section {
            title: "Progress mark"
            Row {
                spacing: 24
                Repeater {
                    model: [
                        { done: 0, stamped: false },
                        { done: 1, stamped: false },
                        { done: 2, stamped: false },
                        { done: 3, stamped: false },
                        { done: 4, stamped: false },
                        { done: 4, stamped: true },
                        { done: 2, stamped: true }
                    ]
                    Column {
                        id: progressSample
                        required property var modelData
                        spacing: 8
                        SD3ProgressMark {
                            size: 96
                            done: progressSample.modelData.done
                            stamped: progressSample.modelData.stamped
                        }
                        Caption {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: progressSample.modelData.done + (progressSample.modelData.stamped ? " stamped" : "")
                        }
                    }
                }
            }
        }
    }
}
