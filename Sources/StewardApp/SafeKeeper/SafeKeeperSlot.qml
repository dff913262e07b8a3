import QtQuick
import Steward

// The screen of SafeKeeper, wired to what the section host hands it.
SafeKeeperView {
    required property SectionScreens host
    engine: host.engine
    circle: host.circle
    newPartnerEmail: host.frame.newPartnerEmail
    deviceLabel: host.frame.deviceLabel
    onNewPartnerEmailEdited: text => host.frame.newPartnerEmail = text
    onDeviceLabelEdited: text => host.frame.deviceLabel = text
    onEnroll: host.frame.enroll()
    onChangePassword: host.frame.changePassword()
    onRemoveSteward: host.frame.removeSteward()
}
