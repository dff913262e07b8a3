import QtQuick
import Steward

// The screen of the circle, wired to what the section host hands it.
SupportCircleView {
    required property SectionScreens host
    engine: host.engine
    accounts: host.accounts
    circle: host.circle
    onInvite: host.frame.invite()
    onActivityShown: host.frame.activitySeen()
}
