pragma ComponentBehavior: Bound
import QtQuick
import Steward

// Progress through a four-step exercise as the mark filling up: each done
// step turns one circle gold; when the exercise is complete the shield fills
// with gold and the mark gives a short press-and-spring stamp.
Item {
    id: root

    property real size: 120
    property int done: 0
    property bool stamped: false
    property real press: 1

    implicitWidth: size
    implicitHeight: size

    Item {
        id: stack
        anchors.centerIn: parent
        width: root.size
        height: root.size
        scale: root.press

        Repeater {
            model: 4
            StewardMarkPart {
                id: partAbove
                required property int index
                anchors.fill: parent
                part: partAbove.index
                markSize: root.size
                color: SD3.ringStrong
            }
        }

        StewardMarkPart {
            anchors.fill: parent
            part: -1
            markSize: root.size
            color: SD3.ringStrong
        }

        Repeater {
            model: 4
            StewardMarkPart {
                id: partBelow
                required property int index
                anchors.fill: parent
                part: partBelow.index
                markSize: root.size
                color: SD3.markGold
                opacity: partBelow.index < root.done ? 1 : 0
                Behavior on opacity {
                    enabled: !SD3Motion.reduceMotion
                    NumberAnimation {
                        duration: SD3Motion.progressCircle
                        easing: SD3Motion.easeOut
                    }
                }
            }
        }

        StewardMarkPart {
            objectName: "goldShield"
            anchors.fill: parent
            part: -1
            fill: true
            markSize: root.size
            color: SD3.markGold
            opacity: root.stamped ? 1 : 0
            Behavior on opacity {
                enabled: !SD3Motion.reduceMotion
                NumberAnimation {
                    duration: SD3Motion.progressShield
                    easing: SD3Motion.easeOut
                }
            }
        }
    }

    SequentialAnimation {
        id: stamp
        NumberAnimation {
            target: root
            property: "press"
            to: 0.9
            duration: SD3Motion.stampPress
            easing: SD3Motion.easeOut
        }
        NumberAnimation {
            target: root
            property: "press"
            to: 1
            duration: SD3Motion.stampDuration
            easing: SD3Motion.stamp
        }
    }

    onStampedChanged: {
        if (stamped && !SD3Motion.reduceMotion)
            stamp.restart()
    }

    Accessible.role: Accessible.ProgressBar
    Accessible.name: stamped ? qsTr("All four steps done") : qsTr("%1 of 4 steps done").arg(done)
}
