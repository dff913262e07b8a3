import QtQuick
import Steward

// Shows the screen of the frame's section. Each section's screen is a file of
// its own (`HomeSlot.qml`, `DevicesSlot.qml`, …) holding the area's view
// wired to this host, e.g.
//     DevicesView { required property SectionScreens host; circle: host.circle
//                     onAddDevice: host.frame.addDevice() }
// and made from that file only when its section is shown, so the window does
// not load every section's views when it opens. The screen's actions are the
// frame's (frame.openDevices(), frame.addDevice(), frame.newSite, …); the
// frame switches sections and opens the sheets.
Item {
    id: screens
    required property ManagementFrame frame
    required property Engine engine
    required property Updater updater
    required property AccountStore accounts
    required property CircleStore circle
    // The screen of the selected section.
    readonly property Item screen: loader.item as Item

    Loader {
        id: loader
        objectName: "screen"
        anchors.fill: parent
    }

    function slotFile(section: int): string {
        switch (section) {
        case ManagementFrame.Boundaries: return "../Boundaries/BoundariesSlot.qml"
        case ManagementFrame.SafeKeeper: return "../SafeKeeper/SafeKeeperSlot.qml"
        case ManagementFrame.Circle: return "../Circle/CircleSlot.qml"
        case ManagementFrame.Devices: return "../Devices/DevicesSlot.qml"
        case ManagementFrame.Account: return "../Account/AccountSlot.qml"
        default: return "../Home/HomeSlot.qml"
        }
    }
    function show() {
        loader.setSource(Qt.resolvedUrl(slotFile(frame.section)), { host: screens })
    }
    Component.onCompleted: show()
    Connections {
        target: screens.frame
        function onSectionChanged() { screens.show() }
    }
}
