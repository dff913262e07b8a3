import QtQuick
import Steward

// The screen of Devices, wired to what the section host hands it.
DevicesV3View {
    required property SectionScreens host
    engine: host.engine
    accounts: host.accounts
    circle: host.circle
    onAddDevice: host.frame.addDevice()
}
