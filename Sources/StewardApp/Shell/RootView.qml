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

    // Each scene is loaded by its file only when it is shown: a window that
    // manages an installed service never loads the wizard, its video and
    // what they import, and a first run never loads the management window.
    Loader {
        id: scene
        objectName: "scene"
        anchors.fill: parent
        readonly property bool installed: root.engine.installed
        onInstalledChanged: show()
        Component.onCompleted: show()

        function show() {
            const wanted = installed ? "ManagementView.qml" : "../Onboarding/OnboardingView.qml"
            // Setting a source always makes the scene afresh; the one shown stays.
            if (item && String(source) === String(Qt.resolvedUrl(wanted)))
                return
            if (installed) {
                setSource(wanted, {
                    engine: root.engine,
                    updater: root.updater,
                    accounts: root.accounts,
                    circle: root.circle
                })
            } else {
                // The first-run wizard; finishing its install flips `installed`.
                setSource(wanted, {
                    objectName: "onboarding",
                    engine: root.engine,
                    accounts: root.accounts
                })
            }
        }
    }
}
