import QtQuick
import QtTest
import Steward

// The circle screens against the real development backend and its seeded circle:
// Jordan owns two computers, Sam is Jordan's steward and Alex a member. Every person
// has a computer of their own; clicks and keys go to the real views.
TestCase {
    id: testCase
    name: "CircleScreens"
    width: 1600
    height: 900
    visible: true
    when: windowShown

    // The window colour the screens are drawn on.
    Rectangle {
        anchors.fill: parent
        z: -1
        color: SD3.bg
    }

    Component {
        id: circleView
        SupportCircleView {
            width: 800
            height: 880
        }
    }
    Component {
        id: devicesView
        DevicesView {
            width: 800
            height: 880
        }
    }
    Component {
        id: accountView
        AccountView {
            width: 800
            height: 880
        }
    }

    Component {
        id: managementView
        ManagementView {
            width: 1240
            height: 800
        }
    }

    function cleanup() {
        rig.cleanup()
    }

    // A computer with `role` signed in, its circle loaded.
    function signedIn(role, relay) {
        const computer = rig.computer()
        if (relay)
            computer.writeState("relay.state", JSON.stringify(relay))
        computer.accounts.signIn(rig.email(role), rig.password)
        tryVerify(() => computer.accounts.signedIn, 10000, role + " signs in: " + computer.accounts.lastError)
        refreshed(computer)
        return computer
    }

    function refreshed(computer) {
        const before = computer.circle.loading
        computer.circle.refresh()
        tryVerify(() => !computer.circle.loading && computer.circle.eventsLoaded, 10000)
    }

    function show(component, computer, x) {
        const view = createTemporaryObject(component, testCase, {
            x: x || 0, engine: computer.engine, accounts: computer.accounts, circle: computer.circle })
        verify(view !== null)
        waitForRendering(view)
        return view
    }

    function findAll(item, name, found) {
        found = found || []
        if (item.objectName === name)
            found.push(item)
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i)
            findAll(kids[i], name, found)
        return found
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found !== null, name)
        return found
    }

    function bubbles(view) {
        return findAll(child(view, "chat"), "bubble").filter(b => b.visible)
    }

    function bubbleWith(view, body) {
        const list = child(view, "chat")
        list.positionViewAtEnd()
        const found = bubbles(view).filter(b => b.body === body)
        return found.length > 0 ? found[0] : null
    }

    // A picture of the view, when the run was asked for them.
    function still(view, name) {
        if (rig.stillsDir().length === 0)
            return
        waitForRendering(view)
        const image = grabImage(testCase)
        image.save(rig.stillsDir() + "/" + name + ".png")
    }

    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function clickTab(view, label) {
        const tabs = findAll(child(view, "tabs"), "tab").filter(t => t.modelData.label === label)
        compare(tabs.length, 1, label)
        mouseClick(tabs[0])
        const panes = { Chat: CirclePresenter.Chat, Activity: CirclePresenter.Activity,
                        Reports: CirclePresenter.Reports }
        tryCompare(view.presenter, "pane", panes[label])
    }

    function test_twoPeopleOfTheCircleTalk() {
        const jordan = signedIn("user", { enrolled: true, partners: [rig.email("steward")],
                                          members: [rig.email("member")], verificationSentTo: [] })
        const sam = signedIn("steward")
        const jordanView = show(circleView, jordan, 0)
        const samView = show(circleView, sam, 800)

        // Both read the same conversation, each from their own side.
        tryVerify(() => jordanView.presenter.messages.count >= 3)
        const n = jordanView.presenter.messages.count
        tryCompare(samView.presenter.messages, "count", n)
        compare(jordanView.presenter.subtitle, "Your circle")
        compare(samView.presenter.subtitle, "Jordan")
        const fromSam = bubbleWith(jordanView, "Proud of you. Call me tonight if you like.")
        verify(fromSam !== null)
        compare(fromSam.author, "Sam")
        verify(!fromSam.isMine)
        verify(child(fromSam, "badge").visible, "a steward's message carries the badge")
        const ownOnSamsSide = bubbleWith(samView, "Proud of you. Call me tonight if you like.")
        verify(ownOnSamsSide.isMine)
        verify(!child(ownOnSamsSide, "author").visible)

        // Jordan writes and sends with Return; the draft empties once it is sent.
        const composer = child(jordanView, "composer")
        mouseClick(composer)
        type("Thank you, Sam")
        compare(jordanView.presenter.draft, "Thank you, Sam")
        verify(jordanView.presenter.canSend)
        keyClick(Qt.Key_Return)
        compare(composer.text, "")
        tryCompare(jordanView.presenter.messages, "count", n + 1, 10000)
        verify(bubbleWith(jordanView, "Thank you, Sam").isMine)

        // Sam's next poll brings it in, under Jordan's name and without a badge.
        refreshed(sam)
        tryCompare(samView.presenter.messages, "count", n + 1)
        const onSamsSide = bubbleWith(samView, "Thank you, Sam")
        verify(onSamsSide !== null)
        compare(onSamsSide.author, "Jordan")
        verify(!child(onSamsSide, "badge").visible)

        // Sam answers in markup, with the send button; it arrives as its own characters.
        const markup = '<b>bold</b> <a href="http://127.0.0.1:9/x">link</a> <img src="http://127.0.0.1:9/p.png">'
        mouseClick(child(samView, "composer"))
        type(markup)
        mouseClick(child(samView, "send"))
        tryCompare(samView.presenter.messages, "count", n + 2, 10000)
        refreshed(jordan)
        tryCompare(jordanView.presenter.messages, "count", n + 2)
        const shown = bubbleWith(jordanView, markup)
        verify(shown !== null)
        const body = child(shown, "body")
        compare(body.textFormat, TextEdit.PlainText)
        compare(body.text, markup)
        compare(body.length, markup.length, "every character is shown, none taken as markup")
        compare(body.getText(0, body.length), markup)
        compare(child(shown, "author").textFormat, Text.PlainText)

        still(jordanView, "chat-jordan")
        still(samView, "chat-sam")

        // A draft of blanks sends nothing and stays.
        mouseClick(child(jordanView, "composer"))
        type("   ")
        verify(!jordanView.presenter.canSend)
        keyClick(Qt.Key_Return)
        compare(jordanView.presenter.draft, "   ")
    }

    function test_aFailedSendKeepsTheDraft() {
        const jordan = signedIn("user")
        const view = show(circleView, jordan)
        tryVerify(() => view.presenter.messages.count >= 3)
        const n = view.presenter.messages.count

        // The backend refuses the post: the text comes back to the composer.
        rig.fault("POST", "/rest/v1/messages", 500)
        mouseClick(child(view, "composer"))
        type("Still here")
        keyClick(Qt.Key_Return)
        tryCompare(child(view, "offlineNote"), "text",
                   "Couldn't send that message. Your protection is unaffected.", 10000)
        compare(view.presenter.draft, "Still here")
        compare(child(view, "composer").text, "Still here")
        compare(view.presenter.messages.count, n)

        // The next try goes through and empties the composer for good.
        keyClick(Qt.Key_Return)
        tryCompare(view.presenter.messages, "count", n + 1, 10000)
        compare(view.presenter.draft, "")
        verify(!child(view, "offline").visible)
    }

    function test_reportsReachTheCircleOnlyWhenShared() {
        const alex = signedIn("member")
        const sam = signedIn("steward")
        const alexView = show(circleView, alex, 0)
        const samView = show(circleView, sam, 800)
        clickTab(alexView, "Reports")
        clickTab(samView, "Reports")

        // The list makes its rows when it next lays out, after the count.
        tryCompare(samView.presenter.reports, "count", 2)
        tryVerify(() => findChild(samView, "report:docs.example.com") !== null
                  && findChild(samView, "report:recipes.example.net") !== null,
                  5000, "Sam's two reports shown")

        // The member sees the laptop's report, which it shares, and not the desktop's.
        tryCompare(alexView.presenter.reports, "count", 1)
        tryVerify(() => findChild(alexView, "report:docs.example.com") !== null,
                  5000, "the shared report shown")
        const shared = child(alexView, "report:docs.example.com")
        verify(shared.sub.startsWith("Jordan's Laptop \u00b7 "))
        verify(shared.sub.endsWith("\n\u201cNeeded for work\u201d"))
        compare(findChild(alexView, "report:recipes.example.net"), null)

        // The activity names whose computer it was.
        clickTab(alexView, "Activity")
        tryVerify(() => alexView.presenter.activity.count === 6)
        const first = alexView.presenter.activity.get(0)
        compare(first.headline, "Something tried to change protection on Jordan\u2019s Desktop")
        compare(first.tone, ActivityTone.Attention)
        compare(first.personLine, "In your circle \u00b7 Jordan")
        still(alexView, "activity-alex")
        still(samView, "reports-sam")
    }

    function test_aPhotoSetFromAFileShowsForTheCircle() {
        const jordan = signedIn("user", { enrolled: true, partners: [rig.email("steward")],
                                          members: [rig.email("member")], verificationSentTo: [] })
        const sam = signedIn("steward")
        const samAccount = show(accountView, sam, 800)
        const jordanView = show(circleView, jordan, 0)
        const samAvatar = () => child(jordanView, "avatar:" + rig.email("steward"))
        compare(samAvatar().initials, "S")
        compare(samAvatar().photo, "")

        // A file that is no picture: the failure shows, and nothing changes.
        samAccount.asksWithDialog = false
        const add = child(samAccount, "addPhoto")
        compare(add.label, "Add a photo")
        verify(!child(samAccount, "removePhoto").visible)
        // Cancelled: nothing is saving any more.
        mouseClick(add)
        samAccount.photoChosen("")
        tryCompare(samAccount.presenter, "photoBusy", "")
        compare(add.label, "Add a photo")
        mouseClick(add)
        samAccount.photoChosen(rig.textFile())
        tryCompare(samAccount.presenter, "photoBusy", "")
        compare(child(samAccount, "photoError").text, "Couldn't open that picture. Try another one.")
        verify(child(samAccount, "photoError").visible)
        compare(child(samAccount, "photoError").Accessible.role, Accessible.AlertMessage)
        verify(!child(samAccount, "caption").visible)

        // Closing the file dialog gives the focus back to "Add a photo"; it opens in a
        // folder of the person's, not the program's working folder.
        samAccount.asksWithDialog = true
        add.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        const dialog = samAccount.photoDialog
        tryVerify(() => dialog.visible)
        verify(String(dialog.currentFolder) === String(samAccount.presenter.photoFolder),
               String(dialog.currentFolder))
        dialog.reject()
        tryVerify(() => !dialog.visible)
        tryCompare(samAccount.presenter, "photoBusy", "")
        tryCompare(samAccount.Window, "activeFocusItem", add)
        samAccount.asksWithDialog = false

        // A real picture: the caption clears at the start, the photo is saved.
        mouseClick(add)
        compare(add.label, "Saving\u2026")
        verify(add.disabled)
        compare(child(samAccount, "caption").text, "Only you and your circle can see your photo.")
        samAccount.photoChosen(rig.pictureFile("#d04040"))
        tryVerify(() => samAccount.presenter.photo.length > 0, 10000)
        compare(add.label, "Change photo")
        verify(child(samAccount, "removePhoto").visible)
        compare(child(samAccount, "avatar").photo, samAccount.presenter.photo)
        still(samAccount, "account-photo")

        // Jordan's next poll shows Sam's photo on Sam's avatar.
        refreshed(jordan)
        tryVerify(() => samAvatar().photo.length > 0)
        compare(jordan.circle.photo(rig.email("steward")).toString(), samAvatar().photo)

        // Removing it takes it away again.
        mouseClick(child(samAccount, "removePhoto"))
        tryCompare(samAccount.presenter, "photo", "", 10000)
        refreshed(jordan)
        tryVerify(() => samAvatar().photo === "")
    }

    function test_devicesOfTheAccount() {
        const jordan = signedIn("user")
        let added = 0
        const view = createTemporaryObject(devicesView, testCase, {
            engine: jordan.engine, accounts: jordan.accounts, circle: jordan.circle })
        view.addDevice.connect(() => ++added)
        waitForRendering(view)
        // This computer has no protection installed here.
        compare(child(view, "thisComputer").sub, "Finish setting up protection")
        compare(child(view, "thisComputerChip").label, "Not set up")
        // Jordan's two computers checked in minutes ago.
        tryCompare(view.presenter.otherDevices, "count", 2)
        compare(view.presenter.subtitle, "Every device on your account")
        const laptop = child(view, "device:Jordan's Laptop")
        compare(laptop.systemImage, "laptopcomputer")
        verify(laptop.sub.startsWith("Checked in "), laptop.sub)
        verify(laptop.sub.endsWith(" ago"), laptop.sub)
        // Once the protection service says it registered this computer as one
        // of them, that one is this computer and leaves the list.
        const rows = [0, 1].map(i => view.presenter.otherDevices.get(i))
        const here = rows.find(r => r.label === "Jordan's Laptop")
        jordan.writeState("relay.state", JSON.stringify({ enrolled: true, partners: [], members: [],
                                                          verificationSentTo: [], deviceID: here.id,
                                                          deviceLabel: "Jordan's Laptop" }))
        tryCompare(view.presenter.otherDevices, "count", 1)
        compare(findChild(view, "device:Jordan's Laptop"), null)
        jordan.writeState("relay.state", "")
        tryCompare(view.presenter.otherDevices, "count", 2)
        // What runs here, and the way to pair another device.
        compare(child(view, "running:App blocking").sub, "Closes apps on your list")
        compare(view.presenter.running.get(view.presenter.running.count - 1).chip, "0 blocked")
        const add = child(view, "addDevice")
        still(view, "devices")
        mouseClick(add)
        compare(added, 1)
    }

    // A device the account owns named two more people: they wait in the
    // Devices section, each with its role and the device that named it, until
    // the owner approves (an invitation in the role shown) or removes them.
    function test_addressesWaitingForTheOwner() {
        const owner = rig.ownerWithWaiting(["kim@example.org"], ["lee@example.org", "max@example.org"])
        verify(owner.length > 0)
        const robin = rig.computer()
        robin.accounts.signIn(owner, rig.password)
        tryVerify(() => robin.accounts.signedIn, 10000)
        refreshed(robin)
        const view = show(devicesView, robin)
        tryCompare(view.presenter.waiting, "count", 3)
        verify(child(view, "waitingSection").visible)
        compare(child(view, "waitingNote").text, view.texts.waitingNote)
        verify(!child(view, "waitingError").visible)
        const kim = child(view, "waiting:kim@example.org")
        compare(kim.title, "kim@example.org")
        compare(kim.sub, "Named by Robin's Laptop")
        compare(findChild(kim, "waitingRole").text, "Steward")
        compare(findChild(child(view, "waiting:lee@example.org"), "waitingRole").text, "Member")
        const approve = findChild(kim, "approveAddress")
        compare(approve.Accessible.name, "Approve kim@example.org")
        compare(findChild(kim, "removeAddress").Accessible.name, "Remove kim@example.org")
        // Nobody is invited while they wait.
        compare(rig.circleOf(owner), [])
        still(view, "devices-waiting")

        verify(!child(view, "waitingResult").visible)

        mouseClick(approve)
        tryCompare(view.presenter.waiting, "count", 2)
        compare(rig.circleOf(owner), ["kim@example.org steward"])
        // What was done is told as it shows.
        const result = child(view, "waitingResult")
        tryVerify(() => result.visible)
        compare(result.text, "Approved kim@example.org. They still have to accept.")
        compare(result.Accessible.role, Accessible.AlertMessage)

        // From the keyboard: the row goes with the button that had the focus, and the
        // focus goes to the same button of the row in its place.
        const remove = findChild(child(view, "waiting:lee@example.org"), "removeAddress")
        remove.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(view.presenter.waiting, "count", 1)
        tryCompare(result, "text", "Removed lee@example.org.")
        const max = child(view, "waiting:max@example.org")
        tryCompare(view.Window, "activeFocusItem", findChild(max, "removeAddress"))
        // The last one approved: the list goes, the line stays, and the focus goes on
        // past where the list was.
        findChild(max, "approveAddress").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(view.presenter.waiting, "count", 0)
        verify(!child(view, "waitingSection").visible)
        tryCompare(result, "text", "Approved max@example.org. They still have to accept.")
        verify(result.visible)
        tryCompare(view.Window, "activeFocusItem", child(view, "addDevice"))
        compare(rig.circleOf(owner).sort(), ["kim@example.org steward", "max@example.org member"])
    }

    function test_signingOutClearsEveryScreen() {
        const jordan = signedIn("user", { enrolled: true, partners: [rig.email("steward")],
                                          members: [], verificationSentTo: [] })
        // As the main window does: the circle's data goes with the account.
        jordan.accounts.accountChanged.connect(() => {
            if (!jordan.accounts.signedIn) {
                jordan.circle.stop()
                jordan.circle.clear()
            }
        })
        const circle = show(circleView, jordan, 0)
        const account = show(accountView, jordan, 800)
        const devices = createTemporaryObject(devicesView, testCase, {
            visible: false, engine: jordan.engine, accounts: jordan.accounts, circle: jordan.circle })
        tryCompare(devices.presenter.otherDevices, "count", 2)
        tryVerify(() => circle.presenter.messages.count > 0)
        compare(child(account, "name").text, "Jordan")
        compare(child(account, "email").text, rig.email("user"))
        verify(child(account, "shareReports").visible)
        verify(child(account, "signOut").visible)
        clickTab(circle, "Reports")
        tryVerify(() => circle.presenter.reports.count > 0)

        still(account, "account-signed-in")
        mouseClick(child(account, "signOut"))

        verify(!jordan.accounts.signedIn)
        compare(jordan.accounts.lastError, "")
        // The account section turns to its signed-out look at once.
        verify(child(account, "notSignedIn").visible)
        verify(!child(account, "name").visible)
        verify(!child(account, "signOut").visible)
        compare(child(account, "avatar").initials, "?")
        verify(!child(account, "shareReports").visible)
        compare(child(account, "reportsRow").title, "Site reports go to your steward")
        // The circle screen: nothing of the conversation, the reports or the feed stays.
        compare(circle.presenter.messages.count, 0)
        compare(circle.presenter.reports.count, 0)
        compare(circle.presenter.activity.count, 0)
        compare(child(circle, "reportsEmpty").title, "Sign in to see reports")
        verify(child(circle, "reportsEmpty").visible)
        compare(circle.presenter.subtitle, "The people standing with you")
        verify(!child(circle, "switch").visible)
        clickTab(circle, "Chat")
        verify(!child(circle, "composer").visible)
        // The devices section shows this computer alone.
        compare(devices.presenter.otherDevices.count, 0)
        compare(devices.presenter.subtitle, "Protection is set up on this computer")
        still(account, "account-signed-out")
    }

    // In the smallest window, switching the circle's form to creating an account keeps
    // the focus on the switch, in sight, and the next Tab goes on from it.
    function test_theFormsSwitchKeepsTheFocusInTheSmallestWindow() {
        const jordan = rig.computer()
        jordan.engine.setModeNamed("keeper")
        const view = createTemporaryObject(managementView, testCase, {
            width: 926, height: 600,
            engine: jordan.engine, updater: jordan.updater, accounts: jordan.accounts, circle: jordan.circle })
        verify(view !== null)
        view.frame.openCircle()
        tryVerify(() => view.screen !== null && findChild(view.screen, "signIn") !== null)
        const form = child(view.screen, "signIn")
        const scroller = child(view.screen, "signInScroller")
        const toggle = child(form, "signIn.switch")
        waitForRendering(view)
        toggle.forceActiveFocus(Qt.TabFocusReason)
        const inSight = (item) => {
            const p = item.mapToItem(scroller, 0, 0)
            return p.y >= 0 && p.y + item.height <= scroller.height
        }
        for (const mode of ["create", "sign in", "create"]) {
            keyClick(Qt.Key_Space)
            wait(0)
            compare(view.Window.activeFocusItem, toggle, mode)
            tryVerify(() => inSight(toggle), 2000, "the switch in sight after " + mode)
        }
        verify(child(form, "signIn.name").visible)
        // The switch is the form's last control: Shift+Tab goes back up the form.
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        const previous = view.Window.activeFocusItem
        verify(view.screen.contains(view.screen.mapFromItem(previous, 1, 1)),
               "Shift+Tab stays in the section")
    }

    // The conversation and the activity hold no controls, but the keyboard reaches and
    // scrolls them: each takes the focus with its ring, and the arrows, Page Up and Down,
    // Home and End move it.
    function test_theChatAndTheActivityScrollByKeyboard() {
        const alex = signedIn("member")
        const view = createTemporaryObject(circleView, testCase, {
            height: 330, engine: alex.engine, accounts: alex.accounts, circle: alex.circle })
        verify(view !== null)
        waitForRendering(view)
        tryVerify(() => view.presenter.messages.count >= 3)
        const chat = child(view, "chat")
        tryVerify(() => chat.contentHeight > chat.height + 1, 5000, "the chat is taller than its pane")
        compare(chat.Accessible.name, "Messages")
        // Tab reaches it from the pane's tabs above it.
        verify(chat.activeFocusOnTab)
        const tabs = findAll(child(view, "tabs"), "tab")
        tabs[tabs.length - 1].forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 6 && view.Window.activeFocusItem !== chat; ++i)
            keyClick(Qt.Key_Tab)
        compare(view.Window.activeFocusItem, chat)
        const ring = (list) => findAll(list.parent, "focusRing").filter(r => r.visible)
        compare(ring(chat).length, 1)
        keyClick(Qt.Key_End)
        tryVerify(() => chat.atYEnd, 2000, "End shows the newest message")
        keyClick(Qt.Key_Up)
        verify(!chat.atYEnd)
        keyClick(Qt.Key_Home)
        tryVerify(() => chat.atYBeginning, 2000, "Home goes to the first message")
        const top = chat.contentY
        keyClick(Qt.Key_Down)
        verify(chat.contentY > top)
        keyClick(Qt.Key_End)
        tryVerify(() => chat.atYEnd, 2000, "End goes to the newest")

        clickTab(view, "Activity")
        tryVerify(() => view.presenter.activity.count === 6)
        const activity = child(view, "activity")
        tryVerify(() => activity.contentHeight > activity.height + 1, 5000, "the feed is taller than its pane")
        compare(activity.Accessible.name, "Activity")
        for (let i = 0; i < 10 && view.Window.activeFocusItem !== activity; ++i)
            keyClick(Qt.Key_Tab)
        compare(view.Window.activeFocusItem, activity)
        compare(ring(activity).length, 1)
        verify(activity.atYBeginning)
        keyClick(Qt.Key_PageDown)
        verify(activity.contentY > activity.originY + activity.height / 2, "a page down")
        keyClick(Qt.Key_End)
        tryVerify(() => activity.atYEnd, 2000, "End shows the oldest entry")
        keyClick(Qt.Key_PageUp)
        verify(!activity.atYEnd)
        keyClick(Qt.Key_Home)
        tryVerify(() => activity.atYBeginning, 2000, "Home shows the newest entry")
        still(view, "activity-keyboard")
    }

    // The whole window, as a person uses it: signing in and out in the open
    // window starts the circle and empties it again.
    function test_signingInAndOutInTheOpenWindow() {
        const jordan = rig.computer()
        jordan.engine.setModeNamed("keeper")
        jordan.writeState("relay.state", JSON.stringify({ enrolled: true, partners: [rig.email("steward")],
                                                          members: [rig.email("member")], verificationSentTo: [] }))
        const view = createTemporaryObject(managementView, testCase, {
            engine: jordan.engine, updater: jordan.updater, accounts: jordan.accounts, circle: jordan.circle })
        verify(view !== null)
        view.frame.openCircle()
        compare(view.frame.section, ManagementFrame.Circle)
        tryVerify(() => view.screen !== null && findChild(view.screen, "signIn") !== null)

        // Signing in from the circle's own form, which opens on signing in.
        const form = child(view.screen, "signIn")
        compare(child(form, "signIn.title").text, "Sign in to your circle")
        verify(!child(form, "signIn.name").visible)
        mouseClick(child(form, "signIn.email"))
        type(rig.email("user"))
        mouseClick(child(form, "signIn.password"))
        type(rig.password)
        child(form, "signIn.submit").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => jordan.accounts.signedIn, 10000, jordan.accounts.lastError)

        // The form goes with the sign-in; the focus goes to the composer, not back to the
        // window's first control.
        const circle = view.screen
        tryCompare(circle.Window, "activeFocusItem", child(circle, "composer"))

        // The seeded conversation shows, and a message sends with Return.
        tryVerify(() => circle.presenter.messages.count >= 3, 10000)
        verify(bubbleWith(circle, "Proud of you. Call me tonight if you like.") !== null)
        verify(!child(circle, "chatEmpty").visible)
        const n = circle.presenter.messages.count
        mouseClick(child(circle, "composer"))
        type("Signed in from the window")
        keyClick(Qt.Key_Return)
        tryCompare(circle.presenter.messages, "count", n + 1, 10000)
        verify(bubbleWith(circle, "Signed in from the window").isMine)

        // Tab leaves the composer for the send button, typing no tab into the draft;
        // Shift+Tab comes back.
        mouseClick(child(circle, "composer"))
        type("Then Tab")
        keyClick(Qt.Key_Tab)
        compare(circle.presenter.draft, "Then Tab")
        compare(circle.Window.activeFocusItem, child(circle, "send"))
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        compare(circle.Window.activeFocusItem, child(circle, "composer"))
        compare(circle.presenter.draft, "Then Tab")

        // Devices and Account know the account too.
        view.frame.select(ManagementFrame.Devices)
        tryVerify(() => view.screen !== null && view.screen.presenter.otherDevices.count === 2, 10000)
        view.frame.select(ManagementFrame.Account)
        tryVerify(() => view.screen !== null && child(view.screen, "signOut").visible)
        compare(child(view.screen, "name").text, "Jordan")

        // Signing out empties every circle screen, and nothing more is asked.
        mouseClick(child(view.screen, "signOut"))
        verify(!jordan.accounts.signedIn)
        verify(child(view.screen, "notSignedIn").visible)
        const asked = jordan.requests()
        jordan.advance(60000)
        compare(jordan.requests(), asked, "no request after signing out")
        view.frame.select(ManagementFrame.Devices)
        tryVerify(() => view.screen !== null && view.screen.presenter !== undefined)
        compare(view.screen.presenter.otherDevices.count, 0)
        view.frame.openCircle()
        tryVerify(() => view.screen !== null && findChild(view.screen, "signIn") !== null)
        compare(child(child(view.screen, "signIn"), "signIn.title").text, "Sign in to your circle")
        compare(view.screen.presenter.messages.count, 0)
        compare(view.screen.presenter.reports.count, 0)
        compare(view.screen.presenter.activity.count, 0)
        jordan.advance(60000)
        compare(jordan.requests(), asked, "no request a minute later either")
    }
}
