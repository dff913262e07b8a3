import QtQuick
import Steward

// The mark at an animation progress: from 0 to 0.6 four white circles glide
// in from `travel` design units out and settle; from 0.6 to 1 the shield
// fades in, cuts them away and everything turns gold. The drawing is
// `spread` × `size` square so the circles stay visible further out; the
// layout reserves that room only with `reservesTravelRoom`, otherwise the
// drawing overhangs a `size` square.
Item {
    id: root

    property real progress: 0
    property real size: 132
    property real travel: 170
    property real spread: 2
    property bool reservesTravelRoom: true

    implicitWidth: reservesTravelRoom ? spread * size : size
    implicitHeight: implicitWidth

    StewardMarkIntroCanvas {
        anchors.centerIn: parent
        width: root.spread * root.size
        height: width
        progress: root.progress
        markSize: root.size
        travel: root.travel
    }

    Accessible.ignored: true
}
