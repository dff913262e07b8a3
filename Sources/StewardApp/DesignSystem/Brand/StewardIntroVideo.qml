import QtQuick
import QtMultimedia
import Qt5Compat.GraphicalEffects
import Steward

// The brand's intro movie in a feathered 16:9 frame `height` points high.
// The movie is not shipped: without one, or when the player cannot play it,
// the animated mark stands in. With reduce motion the movie shows its last
// frame as a still instead of playing.
Item {
    id: root

    property url movie: Brand.introMovieUrl()
    property bool failed: false
    readonly property bool showsMovie: String(movie) !== "" && !failed
    readonly property bool still: SD3Motion.reduceMotion

    implicitHeight: 240
    implicitWidth: showsMovie ? 16 * height / 9 : fallback.implicitWidth

    StewardMarkIntroPlayer {
        id: fallback
        anchors.centerIn: parent
        visible: !root.showsMovie
        size: 132
        delay: 0.15
    }

    Loader {
        anchors.centerIn: parent
        width: 16 * root.height / 9
        height: root.height
        active: root.showsMovie
        sourceComponent: movieFrame
    }

    // Made by the Loader, which in Qt 6.4 cannot make bound components: the frame reads
    // this file's ids through its creation context, which qmllint cannot follow.
    // qmllint disable unqualified
    Component {
        id: movieFrame

        Item {
            // Only the light appearance puts the movie on a dark card.
            Rectangle {
                anchors.fill: parent
                visible: Brand.lightAppearance
                radius: 26
                color: SD2.bg
            }

            Item {
                id: picture
                anchors.fill: parent
                visible: false

                VideoOutput {
                    id: output
                    anchors.fill: parent
                    fillMode: VideoOutput.PreserveAspectFit
                }
            }

            StewardFeatherMask {
                id: feather
                anchors.fill: parent
                visible: false
            }

            OpacityMask {
                anchors.fill: parent
                source: picture
                maskSource: feather
            }

            MediaPlayer {
                id: player
                source: root.movie
                videoOutput: output
                // No audio output: the movie plays muted.
                onErrorOccurred: root.failed = true
                onMediaStatusChanged: {
                    if (mediaStatus === MediaPlayer.InvalidMedia) {
                        root.failed = true
                    } else if (mediaStatus === MediaPlayer.LoadedMedia && root.still) {
                        // The player's times are 64-bit integers, a type qmllint cannot
                        // resolve from the multimedia module's own description.
                        if (duration > 0) // qmllint disable type
                            position = Math.max(0, duration - 1000 / 30)
                    } else if (mediaStatus === MediaPlayer.EndOfMedia) {
                        pause() // the last frame stays on screen
                    }
                }
                Component.onCompleted: if (!root.still) play()
            }
        }
    }
    // qmllint enable unqualified

    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Steward")
}
