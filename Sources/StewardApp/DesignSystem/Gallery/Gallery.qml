import QtQuick
import QtQuick.Layouts
import Steward

// Every design-system component in its states, one page at a time, on the app's dark
// background. steward-gallery renders each page to a PNG file.
Rectangle {
    id: root
    property int page: 0
    readonly property var pageNames: [
        "sd3-foundations", "sd3-cards-buttons", "sd3-page-list-row-state", "sd3-controls",
        "sd2-tokens-containers", "sd2-selection", "brand"
    ]
    readonly property Item currentPage: stack.children[page] ? stack.children[page] : null
    // A page's own height, so the renderer can size the window to it.
    readonly property real pageHeight: currentPage ? currentPage.implicitHeight : 0
    // Components inside the gallery show their final frame at once.
    property bool sd3StillFrame: true

    color: SD3.bg
    implicitWidth: 1280
    implicitHeight: 900

    StackLayout {
        id: stack
        anchors.fill: parent
        currentIndex: root.page

        GalleryPageSD3Foundations {}
        GalleryPageSD3Cards {}
        GalleryPageSD3Lists {}
        GalleryPageSD3Controls {}
        GalleryPageSD2Containers {}
        GalleryPageSD2Selection {}

        Item {
            implicitHeight: brand.status === Loader.Ready && brand.item
                            ? Math.max(200, (brand.item as Item).implicitHeight) : 200
            Loader {
                id: brand
                anchors.fill: parent
                // The brand drawings' page lives with the brand; the gallery works without it.
                source: Qt.resolvedUrl("../Brand/BrandGallery.qml")
            }
            Text {
                visible: brand.status !== Loader.Ready
                anchors.centerIn: parent
                text: "The brand page is not part of this build."
                textFormat: Text.PlainText
                color: SD3.text2
                font.pixelSize: 15
            }
        }
    }
}
