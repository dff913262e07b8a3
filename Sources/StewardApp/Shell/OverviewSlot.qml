import QtQuick
import Steward

// The screen of the overview, wired to what the section host hands it.
HomeSection {
    required property SectionScreens host
    engine: host.engine
    accounts: host.accounts
    circle: host.circle
    onOpenDevices: host.frame.openDevices()
    onOpenCircle: host.frame.openCircle()
    onInvite: host.frame.invite()
    onCycleChange: (active, tone) => host.frame.cycleChange(active, tone)
}
