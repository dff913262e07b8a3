import QtQuick
import Steward

// The screen of Account, wired to what the section host hands it.
AccountView {
    required property SectionScreens host
    engine: host.engine
    accounts: host.accounts
    circle: host.circle
    onRemoveSteward: host.frame.removeSteward()
}
