import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// What every sheet over the window shares: modal, centred, taking the keyboard's focus
// while it shows, and giving it back when it closes to the control that had it when the
// sheet opened (the one that opened it), so a person on the keyboard goes on from there;
// when what the sheet did took that control away, to the one that now follows it.
Popup {
    id: root
    // The control that had the focus as the sheet opened; null while closed.
    property Item opener: null

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0

    onAboutToShow: opener = root.parent ? root.parent.Window.activeFocusItem : null
    onClosed: {
        const back = opener
        opener = null
        if (!back)
            return
        const to = back.visible && back.enabled ? back : back.nextItemInFocusChain(true)
        if (to)
            to.forceActiveFocus(Qt.TabFocusReason)
    }
}
