import QtQuick
import Steward

// Shows the screen of the frame's section. An area hosts its section by
// putting its view in that section's slot, handing it what it needs from
// here, e.g.
//     property Component devices: Component { DevicesV3View { frame: screens.frame } }
// The screen's actions are the frame's (frame.openDevices(), frame.addDevice(),
// frame.newSite, …); the frame switches sections and opens the sheets.
Item {
    id: screens
    required property ManagementFrame frame
    required property Engine engine
    required property Updater updater
    required property AccountStore accounts
    required property CircleStore circle
    // The screen of the selected section.
    readonly property Item screen: loader.item as Item

    // The slots are made by the Loader below, which in Qt 6.4 cannot make bound
    // components: they read this file's ids through their creation context, which the
    // linter cannot follow.
    // qmllint disable unqualified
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
    property Component boundaries: Component {
        BoundariesV3View {
            engine: screens.engine
            newSite: screens.frame.newSite
            onNewSiteEdited: text => screens.frame.newSite = text
            onAddSite: screens.frame.addSite()
            onAddApp: screens.frame.addApp()
        }
    }
    property Component guidance: Component {
        SafeKeeperV3View {
            engine: screens.engine
            circle: screens.circle
            newPartnerEmail: screens.frame.newPartnerEmail
            deviceLabel: screens.frame.deviceLabel
            onNewPartnerEmailEdited: text => screens.frame.newPartnerEmail = text
            onDeviceLabelEdited: text => screens.frame.deviceLabel = text
            onEnroll: screens.frame.enroll()
            onChangePassword: screens.frame.changePassword()
            onRemoveSteward: screens.frame.removeSteward()
        }
    }
    property Component circleScreen: Component {
        CircleV3View {
            engine: screens.engine
            accounts: screens.accounts
            circle: screens.circle
            onInvite: screens.frame.invite()
        }
    }
    property Component devices: Component {
        DevicesV3View {
            engine: screens.engine
            accounts: screens.accounts
            circle: screens.circle
            onAddDevice: screens.frame.addDevice()
        }
    }
    property Component account: Component {
        AccountV3View {
            engine: screens.engine
            accounts: screens.accounts
            circle: screens.circle
            onRemoveSteward: screens.frame.removeSteward()
        }
    }
    // qmllint enable unqualified

    Loader {
        id: loader
        objectName: "screen"
        anchors.fill: parent
        sourceComponent: screens.slot(screens.frame.section)
    }

    function slot(section: int): Component {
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
