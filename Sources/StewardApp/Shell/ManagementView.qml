import QtQuick
import QtQuick.Layouts
import Steward

// The management window: the side rail, and beside it the notices over the
// selected section's screen, on the glow that follows the protection state;
// the busy overlay while the engine works, and the sheets the sections ask
// for. It starts the circle's polling while someone is signed in and stops
// and empties it when they sign out.
Item {
    id: root
    required property Engine engine
    required property Updater updater
    required property AccountStore accounts
    required property CircleStore circle
    // Where the app picker reads the installed apps; empty reads this session's folders.
    property list<string> appFolders
    readonly property alias frame: frame
    readonly property alias notices: notices
    // The screen of the selected section.
    readonly property Item screen: screens.screen
    readonly property real railWidth: 248
    readonly property real railDimmedOpacity: 0.28
    readonly property real glowCenterY: 196
    readonly property real glowRadius: 460
    readonly property real bannerInset: 32
    readonly property real bannerTop: Space.xxxl

    ManagementFrame {
        id: frame
        engine: root.engine
    }

    Notices {
        id: notices
        engine: root.engine
        updater: root.updater
        frame: frame
    }

    CircleSession {
        accounts: root.accounts
        circle: root.circle
    }

    Rectangle {
        anchors.fill: parent
        color: SD3.bg
    }
    SD3GlowBackdrop {
        objectName: "glow"
        x: root.railWidth + Space.m
        width: parent.width - root.railWidth - Space.m
        height: parent.height
        tone: frame.glowTone
        centerY: root.glowCenterY
        radius: root.glowRadius
        breathes: false
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SideRail {
            id: rail
            objectName: "rail"
            frame: frame
            engine: root.engine
            Layout.preferredWidth: root.railWidth
            Layout.fillHeight: true
            Layout.margins: Space.m
            opacity: frame.cycleActive ? root.railDimmedOpacity : 1
            enabled: !frame.cycleActive
            Accessible.ignored: frame.cycleActive
            Behavior on opacity {
                enabled: !SD3Motion.reduceMotion
                NumberAnimation { duration: SD3Motion.cycleChange; easing: SD3Motion.easeInOut }
            }
        }

        // The banners over the section's screen. Positioners, not layouts:
        // a banner coming or going moves what is under it at once.
        Item {
            objectName: "content"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                id: banners
                x: root.bannerInset
                width: parent.width - 2 * root.bannerInset

                Item {
                    visible: notices.awaitingShown
                    width: banners.width
                    height: awaiting.height + root.bannerTop
                    AwaitingStewardBanner {
                        id: awaiting
                        objectName: "awaitingBanner"
                        y: root.bannerTop
                        width: parent.width
                        notices: notices
                        frame: frame
                    }
                }
                Item {
                    visible: notices.hasNotice
                    width: banners.width
                    height: noticeArea.height + root.bannerTop
                    NoticeArea {
                        id: noticeArea
                        objectName: "noticeArea"
                        y: root.bannerTop
                        width: parent.width
                        notices: notices
                    }
                }
            }

            SectionScreens {
                id: screens
                anchors.top: banners.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                frame: frame
                engine: root.engine
                updater: root.updater
                accounts: root.accounts
                circle: root.circle
            }
        }
    }

    BusyOverlay {
        objectName: "busyOverlay"
        anchors.fill: parent
        notices: notices
    }

    // The sheets are made by their host, outside this file, so they read this
    // file's ids through their creation context: qmllint cannot see that.
    SheetHost {
        objectName: "changePasswordHost"
        shown: frame.showChangePassword
        onDismissed: frame.showChangePassword = false
        sheet: Component {
            ChangePasswordSheet { engine: root.engine } // qmllint disable unqualified
        }
    }
    SheetHost {
        objectName: "unlockHost"
        shown: frame.showUnlock
        onDismissed: frame.showUnlock = false
        sheet: Component {
            UnlockSheet { engine: root.engine } // qmllint disable unqualified
        }
    }
    SheetHost {
        objectName: "pairDeviceHost"
        shown: frame.showPairDevice
        onDismissed: frame.showPairDevice = false
        sheet: Component {
            PairDeviceSheet { accounts: root.accounts } // qmllint disable unqualified
        }
    }

    SheetHost {
        objectName: "appPickerHost"
        shown: frame.showAppPicker
        onDismissed: frame.showAppPicker = false
        sheet: Component {
            AppPickerSheet { engine: root.engine; folders: root.appFolders } // qmllint disable unqualified
        }
    }
}
