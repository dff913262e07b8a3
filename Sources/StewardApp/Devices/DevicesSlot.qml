import QtQuick
import Steward

// The screen of Devices, wired to what the section host hands it.
DevicesView {
    required property SectionScreens host
    engine: host.engine
    accounts: host.accounts
    circle: host.circle
    onAddDevice: host.frame.addDevice()
}
