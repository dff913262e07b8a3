import QtQuick
import Steward

// The Home section's screen, wired to what the section host hands it.
HomeView {
    required property SectionScreens host
    engine: host.engine
    accounts: host.accounts
    circle: host.circle
    onOpenDevices: host.frame.openDevices()
    onOpenCircle: host.frame.openCircle()
    onInvite: host.frame.invite()
    onCycleChange: (active, tone) => host.frame.cycleChange(active, tone)
}
