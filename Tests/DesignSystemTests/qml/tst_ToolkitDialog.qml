import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import QtTest
import Steward

// The toolkit's file dialog draws its path bar white whatever the window's palette; once
// the dialog is open, the bar takes the palette's header colour and its buttons the
// window's text, so the path reads in the window's colours.
TestCase {
    id: testCase
    name: "ToolkitDialog"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            property alias dialog: dialog
            property alias anchor: anchor
            width: 700
            height: 500
            visible: true
            palette.light: "#203040"
            palette.windowText: "#e0e4e8"
            palette.buttonText: "#101010"
            Item {
                id: anchor
            }
            FileDialog {
                id: dialog
                title: "Choose a photo"
            }
        }
    }

    function pathBars(item, found) {
        if (String(item).startsWith("FolderBreadcrumbBar"))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            pathBars(item.children[i], found)
        return found
    }

    function test_theOpenDialogsPathBarTakesTheHeadersColour() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null)
        tryVerify(() => window.active || window.visible)
        // Nothing to colour while no dialog is open.
        compare(ToolkitDialog.matchPathBar(window.anchor), 0)

        window.dialog.open()
        tryVerify(() => window.dialog.visible)
        compare(ToolkitDialog.matchPathBar(window.anchor), 1)
        const bars = pathBars(window.contentItem, [])
        compare(bars.length, 1)
        verify(Qt.colorEqual(bars[0].background.color, "#203040"), String(bars[0].background.color))
        // Its folders, flat on that surface, are written in the window's text; the up
        // button keeps the text of the window's buttons.
        verify(Qt.colorEqual(bars[0].palette.buttonText, "#e0e4e8"),
               String(bars[0].palette.buttonText))
        verify(Qt.colorEqual(bars[0].upButton.palette.buttonText, "#101010"),
               String(bars[0].upButton.palette.buttonText))
        window.dialog.reject()
        tryVerify(() => !window.dialog.visible)
    }

    function test_anItemOutsideAWindowColoursNothing() {
        compare(ToolkitDialog.matchPathBar(null), 0)
        const loose = Qt.createQmlObject("import QtQuick; Item {}", testCase)
        loose.parent = null
        compare(ToolkitDialog.matchPathBar(loose), 0)
        loose.destroy()
    }
}
