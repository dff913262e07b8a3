import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Steward

// What every sheet over the window shares: modal, centred, taking the keyboard's focus
// while it shows, and giving it back when it closes to the control that had it when the
// sheet opened (the one that opened it), so a person on the keyboard goes on from there;
// when what the sheet did took that control away, to the one that now follows it. A sheet
// opened by the pointer or by assistive technology goes back to the control that opened it
// as well, wherever the focus was as it was pressed. The sheet it shows is the dialog a
// screen reader meets, by its name, and takes the focus first (`focus: true` on it); the
// popup's own item around it, a dialog with no name, stays out of the tree.
Popup {
    id: root
    // The control that opened the sheet (or, opened otherwise, the one that had the focus);
    // null while closed.
    property Item opener: null

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0

    Component.onCompleted: {
        const holder = root.contentItem ? root.contentItem.parent : null
        if (holder)
            holder.Accessible.ignored = true
    }

    onAboutToShow: {
        const pressed = ActivatedControl.justActivated()
        opener = pressed ? pressed : root.parent ? root.parent.Window.activeFocusItem : null
    }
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
