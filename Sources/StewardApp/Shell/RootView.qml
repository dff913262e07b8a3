import QtQuick
import Steward

// The window's root: the first-run wizard while protection is not installed,
// the management window once it is, switching by itself when the engine's
// `installed` changes. Each showing refreshes the engine, starts its polling
// (once) and runs one update check.
Item {
    id: root
    required property Engine engine
    required property Updater updater
    required property AccountStore accounts
    required property CircleStore circle

    Component.onCompleted: {
        engine.refresh()
        engine.startWatching()
        updater.checkOnLaunch()
    }

    Loader {
        objectName: "scene"
        anchors.fill: parent
        sourceComponent: root.engine.installed ? management : onboarding
    }

    Component {
        id: management
        ManagementView {
            engine: root.engine
            updater: root.updater
            accounts: root.accounts
            circle: root.circle
        }
    }

    // The onboarding area hosts its wizard here.
    Component {
        id: onboarding
        Rectangle {
            objectName: "onboarding"
            color: SD3.bg
            SectionStandIn {
                anchors.fill: parent
                title: "Welcome to Steward"
                sub: "Set up protection on this computer to get started."
            }
        }
    }
}
