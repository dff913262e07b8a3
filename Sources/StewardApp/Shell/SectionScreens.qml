import QtQuick
import Steward

// The screen each section of the management window shows. An area hosts its
// section by putting its view in that section's slot, handing it what it
// needs from here, e.g.
//     property Component devices: Component { DevicesV3View { frame: screens.frame } }
// The screen's actions are the frame's (frame.openDevices(), frame.addDevice(),
// frame.newSite, …); the frame switches sections and opens the sheets.
QtObject {
    id: screens
    required property ManagementFrame frame
    required property Engine engine
    required property Updater updater
    required property AccountStore accounts
    required property CircleStore circle

    property Component overview: Component {
        HomeSection {
            engine: screens.engine
            accounts: screens.accounts
            circle: screens.circle
            onOpenDevices: screens.frame.openDevices()
            onOpenCircle: screens.frame.openCircle()
            onInvite: screens.frame.invite()
            onCycleChange: (active, tone) => screens.frame.cycleChange(active, tone)
        }
    }
    property Component boundaries: Component { SectionStandIn { title: "Boundaries" } }
    property Component guidance: Component { SectionStandIn { title: "SafeKeeper" } }
    property Component circleScreen: Component { SectionStandIn { title: "Support Circle" } }
    property Component devices: Component { SectionStandIn { title: "Devices" } }
    property Component account: Component { SectionStandIn { title: "Account" } }

    function screen(section) {
        switch (section) {
        case ManagementFrame.Boundaries: return boundaries
        case ManagementFrame.Guidance: return guidance
        case ManagementFrame.Circle: return circleScreen
        case ManagementFrame.Devices: return devices
        case ManagementFrame.Account: return account
        default: return overview
        }
    }
}
