import QtQuick
import Steward

// The screen of Boundaries, wired to what the section host hands it.
BoundariesView {
    required property SectionScreens host
    engine: host.engine
    newSite: host.frame.newSite
    onNewSiteEdited: text => host.frame.newSite = text
    onAddApp: host.frame.addApp()
}
