import QtQuick
import QtTest
import Steward
import StewardTest

// SafeKeeper end to end: real clicks and keys on the real view, the real engine, the real
// protection service's scripts in a sandbox root and the steward's side run as the steward
// would. The app's timers run on virtual time.
ProtectionTestCase {
    id: testCase
    name: "SafeKeeper"
    width: 900
    height: 1600
    visible: true
    when: windowShown

    Component {
        id: safeKeeperComponent
        SafeKeeperView {
            id: safeKeeper
            anchors.fill: parent
            onEnroll: safeKeeper.inviteSteward()
            onNewPartnerEmailEdited: text => safeKeeper.newPartnerEmail = text
            onDeviceLabelEdited: text => safeKeeper.deviceLabel = text
        }
    }

    // The same task by keyboard alone: Tab reaches every control on the way,
    // each shows the focus ring while focused, and Return, Enter or Space
    // presses it.
    function test_aPauseAskedWithTheKeyboardAlone() {
        installed()
        const page = createTemporaryObject(safeKeeperComponent, testCase,
                                           { engine: sandbox.engine })
        verify(page !== null)
        type(page, "Your steward's email address", "sam.lee@example.com")
        click(page, "Invite")
        tryVerify(() => !sandbox.engine.busy && sandbox.engine.relay.partners.length === 1, 60000)
        waitForRendering(page)

        const ask = tabTo("Ask your steward")
        verify(child(ask, "focusRing").visible)
        keyClick(Qt.Key_Return)
        tryVerify(() => page.askSheet.opened)
        const sheet = page.askSheet.panelItem
        tabTo("Why are you asking? (optional, they'll see this)")
        for (const c of "by keys")
            keyClick(c)
        const button = tabTo("Ask to pause")
        verify(child(button, "focusRing").visible)
        keyClick(Qt.Key_Enter)
        compare(sandbox.lastInboxRequest(), "action=request-pause\nreason=by keys\n")
        pickUp()
        tryVerify(() => !page.askSheet.visible)
        verify(child(page, "pendingCard").visible)
        // The request took "Ask your steward" away; the focus stays on a control of the
        // page, where the next Tab goes on from.
        tryVerify(() => !child(page, "askRow").visible)
        wait(0)
        const after = testCase.Window.activeFocusItem
        verify(after !== null && after.activeFocusOnTab && after.visible && after.enabled,
               "the focus is on a control " + focusedName(after))
        verify(page.contains(page.mapFromItem(after, 1, 1)), "the focus is in the page")

        // Space presses a focused button too: withdrawing the request.
        const withdraw = tabTo("Withdraw the request")
        verify(child(withdraw, "focusRing").visible)
        keyClick(Qt.Key_Space)
        compare(sandbox.lastInboxRequest(), "action=cancel-request\n")
    }

    function test_aPauseAskedApprovedAndResumed() {
        installed()
        const page = createTemporaryObject(safeKeeperComponent, testCase,
                                           { engine: sandbox.engine })
        verify(page !== null)

        // No steward yet: only the invitation and the controls.
        verify(child(page, "inviteCard").visible)
        verify(!child(page, "circleList").visible)
        compare(named(page, "Ask your steward"), null)
        compare(named(page, "Invite").opacity < 1, true)

        type(page, "Your steward's email address", "sam.lee@example.com")
        click(page, "Invite")
        tryVerify(() => !sandbox.engine.busy && sandbox.engine.relay.partners.length === 1, 60000)
        compare(sandbox.engine.lastError, "")
        compare(page.newPartnerEmail, "")
        tryVerify(() => child(page, "stewardCard").visible)
        compare(child(page, "stewardName").text, "Sam.lee")
        compare(child(page, "stewardStatus").text, "Waiting for them to confirm by email")
        verify(!child(page, "inviteCard").visible)

        // Ask for a pause, with a reason.
        click(page, "Ask your steward")
        tryVerify(() => page.askSheet.opened)
        const ask = page.askSheet.panelItem
        type(ask, "Why are you asking? (optional, they'll see this)", "a week away")
        click(ask, "Ask to pause")
        compare(sandbox.lastInboxRequest(), "action=request-pause\nreason=a week away\n")
        verify(control(ask, "Ask to remove").disabled)
        verify(page.askSheet.visible)
        pickUp()
        tryVerify(() => !page.askSheet.visible)

        const pending = child(page, "pendingCard")
        verify(pending.visible)
        compare(child(pending, "cardTitle").text, "Waiting for your steward")
        compare(child(pending, "cardDetail").text,
                "You asked them to pause protection. They'll get an email with a link.\n"
                + "\u201Ca week away\u201D")
        compare(named(page, "Ask your steward"), null)

        // The steward says yes; the page shows it on the next refresh.
        verify(sandbox.remote(["approve"]))
        verify(pending.visible)
        sandbox.catchUp()
        const paused = child(page, "pausedCard")
        tryVerify(() => paused.visible)
        verify(!pending.visible)
        compare(child(paused, "cardTitle").text, "Protection is paused")
        verify(child(paused, "cardDetail").text.startsWith(
                   "Your steward agreed to this. It switches itself back on in "),
               child(paused, "cardDetail").text)
        verify(sandbox.engine.isPaused)

        // Back on now.
        click(page, "Switch protection back on now")
        compare(sandbox.lastInboxRequest(), "action=resume\n")
        verify(control(page, "Switch protection back on now").disabled)
        pickUp()
        verify(!paused.visible)
        verify(!sandbox.engine.isPaused)
        verify(control(page, "Ask your steward") !== null)
    }

    function test_aRequestWithdrawnAndTheCircleInvited() {
        installed()
        const page = createTemporaryObject(safeKeeperComponent, testCase,
                                           { engine: sandbox.engine })
        page.newPartnerEmail = "  sam@example.com\t"
        click(page, "Invite")
        tryVerify(() => !sandbox.engine.busy && page.presenter.view.hasSteward, 60000)

        // A member of the circle.
        click(page, "Add someone to your circle")
        tryVerify(() => page.addSheet.opened)
        const add = page.addSheet.panelItem
        compare(add.sub, "A circle member can talk with you and sees alerts. They don't hold your password.")
        // Two addresses at once are refused: nothing sent, the panel stays as it was.
        type(add, "Their email address", "a@example.org,b@example.org")
        verify(!control(add, "Invite").disabled)
        click(add, "Invite")
        verify(!sandbox.engine.busy)
        verify(page.addSheet.visible)
        compare(child(add, "emailField").text, "a@example.org,b@example.org")
        child(add, "emailField").text = ""
        type(add, "Their email address", "friend@example.org")
        keyClick(Qt.Key_Return)
        tryVerify(() => !page.addSheet.visible, 60000)
        tryVerify(() => !sandbox.engine.busy, 60000)
        compare(sandbox.engine.relay.members, ["friend@example.org"])
        compare(child(page, "addPersonRow").sub, "In your circle: friend@example.org")

        // A removal asked for, then withdrawn.
        click(page, "Ask your steward")
        tryVerify(() => page.askSheet.opened)
        click(page.askSheet.panelItem, "Ask to remove")
        compare(sandbox.lastInboxRequest(), "action=request-remove\n")
        pickUp()
        const pending = child(page, "pendingCard")
        verify(pending.visible)
        compare(child(pending, "cardDetail").text,
                "You asked them to remove Steward. They'll get an email with a link.")
        click(page, "Withdraw the request")
        compare(sandbox.lastInboxRequest(), "action=cancel-request\n")
        pickUp()
        verify(!pending.visible)
        verify(control(page, "Ask your steward") !== null)
    }
}
