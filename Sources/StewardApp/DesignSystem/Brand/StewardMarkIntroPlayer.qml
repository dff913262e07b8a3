import QtQuick
import Steward

// Plays the mark intro once, from 0 to 1, `delay` seconds after it is shown.
// With reduce motion the finished mark is shown at once. Shown again after it
// has run, it stays finished.
Item {
    id: root

    property real size: 132
    property real delay: 0
    property real progress: 0

    implicitWidth: intro.implicitWidth
    implicitHeight: intro.implicitHeight

    StewardMarkIntro {
        id: intro
        anchors.centerIn: parent
        progress: root.progress
        size: root.size
        travel: 170
        spread: 2
        reservesTravelRoom: true
    }

    SequentialAnimation {
        id: run
        PauseAnimation {
            duration: Math.max(0, root.delay * 1000)
        }
        NumberAnimation {
            target: root
            property: "progress"
            to: 1
            duration: SD3Motion.intro
            easing: SD3Motion.easeInOut
        }
    }

    function begin() {
        if (progress !== 0 || run.running)
            return
        if (SD3Motion.reduceMotion)
            progress = 1
        else
            run.start()
    }

    Component.onCompleted: begin()
    onVisibleChanged: if (visible) begin()
}
