import QtQuick
import QtTest
import Steward

TestCase {
    id: testCase
    name: "PairDeviceSheet"
    width: 520
    height: 900
    visible: true
    when: windowShown

    Component {
        id: sheetComponent
        PairDeviceSheet {}
    }

    function open(signedIn) {
        backend.reset(signedIn)
        const sheet = createTemporaryObject(sheetComponent, testCase, { accounts: backend.accounts })
        verify(sheet !== null)
        return sheet
    }

    function child(sheet, name) {
        const item = findChild(sheet, name)
        verify(item !== null, name)
        return item
    }

    function showCode(sheet, url, lifetime) {
        compare(backend.next().op, "mint")
        backend.answer(200, { code: "K7Q2", url: url, expires_in_seconds: lifetime })
        if (backend.unanswered() > 0 && backend.next().op === "pending")
            backend.answer(200, { pending: null })
    }

    Component {
        id: hostComponent
        Rectangle {
            property alias host: host
            anchors.fill: parent
            color: "#ff00ff" // a ground no sheet colour comes near
            SheetHost {
                id: host
                shown: true
                sheet: Component { PairDeviceSheet { accounts: backend.accounts } }
            }
        }
    }
    FontMetrics { id: metrics }

    // Every character of the text takes the same advance in its font.
    function fixedWidth(item, characters) {
        metrics.font = item.font
        const first = metrics.advanceWidth(characters[0])
        for (const c of characters)
            compare(metrics.advanceWidth(c), first, item.objectName + ": " + c)
    }

    function test_codesAndCountdownKeepTheirWidth() {
        const sheet = open(true)
        showCode(sheet, "steward://pair", 65)
        fixedWidth(child(sheet, "codeText"), "K7Q2iWM-")
        compare(child(sheet, "codeText").font.letterSpacing, 3)
        compare(child(sheet, "codeText").font.pixelSize, 20)
        fixedWidth(child(sheet, "expiresText"), "0123456789")
        compare(child(sheet, "expiresText").font.pixelSize, 13)
        const verification = child(sheet, "verificationCode")
        fixedWidth(verification, "0123456789iW ")
        compare(verification.font.pixelSize, 40)
    }

    // The sheet paints nothing square over the host's rounded corners: just inside
    // each corner of the popup the dimmed ground shows, and the sheet's colour further in.
    function test_theSheetKeepsThePopupsRoundedCorners() {
        backend.reset(true)
        const holder = createTemporaryObject(hostComponent, testCase)
        const host = holder.host
        tryVerify(() => host.opened && host.sheetItem !== null)
        showCode(host.sheetItem, "steward://pair", 65)
        waitForRendering(holder)
        const image = grabImage(holder)
        const box = host.background.mapToItem(holder, 0, 0)
        const w = host.width
        const h = host.height
        const ground = image.pixel(2, 2)
        const isGround = (p) => Math.abs(p.r - ground.r) < 0.02 && Math.abs(p.g - ground.g) < 0.02
                                && Math.abs(p.b - ground.b) < 0.02
        for (const c of [[box.x + 2, box.y + 2], [box.x + w - 3, box.y + 2],
                         [box.x + 2, box.y + h - 3], [box.x + w - 3, box.y + h - 3]]) {
            verify(isGround(image.pixel(c[0], c[1])),
                   "corner " + c + " " + JSON.stringify(image.pixel(c[0], c[1])))
        }
        verify(!isGround(image.pixel(box.x + 30, box.y + 12)), "the sheet's ground further in")
    }

    // In a window too low for the whole sheet, the sheet stays inside it and its
    // buttons scroll into reach.
    function test_aLowWindowScrollsTheSheet() {
        const window = testCase.Window.window
        const height = window.height
        window.height = 600
        backend.reset(true)
        const holder = createTemporaryObject(hostComponent, testCase)
        const host = holder.host
        tryVerify(() => host.opened && host.sheetItem !== null)
        showCode(host.sheetItem, "steward://pair", 65)
        const sheet = host.sheetItem
        tryVerify(() => host.height <= 600 && sheet.contentHeight > sheet.height, 2000,
                  "the sheet " + sheet.height + " of " + sheet.contentHeight + " in " + host.height)
        const top = host.background.mapToItem(null, 0, 0)
        verify(top.y >= 0 && top.y + host.height <= 600, "inside the window: " + top.y)
        const scroller = child(sheet, "pairScroller")
        scroller.contentY = scroller.contentHeight - scroller.height
        const button = child(sheet, "primaryButton")
        tryVerify(() => {
            const p = button.mapToItem(null, 0, 0)
            return p.y >= 0 && p.y + button.height <= 600
        }, 2000, "the primary button scrolled into the window")
        window.height = height
    }

    // In the smallest window the code panel shows whole, the code to type never cut by
    // the scrolling part's edge; the sheet's content takes the focus and the keyboard
    // scrolls it to the note and back.
    function test_theCodeIsNeverCutAndTheKeyboardScrollsTheRest() {
        const window = testCase.Window.window
        const height = window.height
        window.height = 600
        backend.reset(true)
        const holder = createTemporaryObject(hostComponent, testCase)
        const host = holder.host
        tryVerify(() => host.opened && host.sheetItem !== null)
        const sheet = host.sheetItem
        showCode(sheet, "steward://pair", 65)
        const scroller = child(sheet, "pairScroller")
        tryVerify(() => scroller.contentHeight > scroller.height, 2000, "the sheet scrolls")
        const whole = (name) => {
            const item = child(sheet, name)
            const p = item.mapToItem(scroller, 0, 0)
            return p.y >= 0 && p.y + item.height <= scroller.height
        }
        for (const kind of ["sign-in", "device"]) {
            if (kind === "device") {
                mouseClick(child(sheet, "kindPicker"), child(sheet, "kindPicker").width * 0.75, 20)
                compare(backend.next().kind, "device")
                backend.answer(200, { code: "D4W9-K2MX", url: "steward://pair?kind=device",
                                      expires_in_seconds: 540 })
                if (backend.unanswered() > 0 && backend.next().op === "pending")
                    backend.answer(200, { pending: null })
            }
            tryVerify(() => child(sheet, "codeText").visible && whole("codeText")
                      && whole("expiresText") && whole("qrFrame"), 2000,
                      kind + ": the code panel whole in " + scroller.height)
            verify(child(sheet, "qrCode").width >= sheet.qrMinSide)
        }

        // The content is a stop of the Tab chain with its ring; the arrows, Page Down
        // and End show the note, Home the top again.
        child(sheet, "closeButton").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 6 && testCase.Window.activeFocusItem !== scroller; ++i)
            keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, scroller)
        verify(findChild(scroller.parent, "focusRing") !== null)
        compare(scroller.Accessible.name, "Add a device")
        compare(scroller.contentY, 0)
        keyClick(Qt.Key_Down)
        verify(scroller.contentY > 0)
        keyClick(Qt.Key_End)
        compare(scroller.contentY, scroller.contentHeight - scroller.height)
        verify(whole("note"))
        keyClick(Qt.Key_PageUp)
        verify(scroller.contentY < scroller.contentHeight - scroller.height)
        keyClick(Qt.Key_Home)
        compare(scroller.contentY, 0)
        keyClick(Qt.Key_PageDown)
        verify(scroller.contentY > 0)
        window.height = height
    }

    function test_aLiveCode() {
        const sheet = open(true)
        compare(sheet.width, 460)
        compare(child(sheet, "primaryButton").text, "Show a code")
        verify(!child(sheet, "primaryButton").enabled)
        showCode(sheet, "steward://pair?kind=signin&code=K7Q2", 65)
        verify(child(sheet, "qrFrame").visible)
        verify(child(sheet, "qrCode").valid)
        compare(child(sheet, "qrCode").Accessible.name, "Pairing QR code")
        compare(child(sheet, "codeText").text, "K7Q2")
        compare(child(sheet, "expiresText").text, "Expires in 1:05")
        compare(child(sheet, "primaryButton").text, "New code")
        compare(child(sheet, "closeButton").text, "Done")
        verify(child(sheet, "note").visible)
        backend.advance(56000)
        compare(child(sheet, "expiresText").text, "Expires in 0:09")
    }

    function test_anAddressTooLongForACode() {
        const sheet = open(true)
        showCode(sheet, "steward://pair?code=" + "x".repeat(3000), 100)
        verify(!child(sheet, "qrCode").valid)
        verify(child(sheet, "qrFailed").visible)
        compare(child(sheet, "qrFailed").text, "Couldn't draw the code.")
        verify(child(sheet, "codeText").visible)
    }

    function test_signedOut() {
        const sheet = open(false)
        compare(backend.unanswered(), 0)
        verify(child(sheet, "panelMessage").visible)
        compare(child(sheet, "panelMessage").text,
                "Sign in to Steward first — pairing attaches the new device to your account.")
        compare(child(sheet, "primaryButton").text, "Show a code")
    }

    function test_thePickerMintsTheOtherKind() {
        const sheet = open(true)
        showCode(sheet, "steward://pair?kind=signin&code=K7Q2", 100)
        const explanation = child(sheet, "explanation")
        const before = explanation.parent.height
        // However many lines the face wraps it to, the explanation stays in its box,
        // a full spacing above the picker.
        const clear = () => explanation.height <= explanation.parent.height
        verify(clear(), "the sign-in explanation runs out of its box")
        mouseClick(child(sheet, "kindPicker"), child(sheet, "kindPicker").width * 0.75, 20)
        compare(sheet.presenter.kind, PairDeviceSheetPresenter.Device)
        const mint = backend.next()
        compare(mint.op, "mint")
        compare(mint.kind, "device")
        compare(explanation.text,
                "For a device that already has Steward installed. Attaches it to your account — it doesn't sign anyone in.")
        compare(explanation.parent.height, before)
        waitForRendering(sheet)
        verify(clear(), "the device explanation runs out of its box: " + explanation.height)
    }

    function test_approvingAPhone() {
        const sheet = open(true)
        compare(backend.next().op, "mint")
        backend.answer(200, { code: "K7Q2", url: "steward://pair", expires_in_seconds: 100 })
        compare(backend.next().op, "pending")
        backend.answer(200, { pending: { code: "K7Q2", verification_code: "482913" } })
        verify(child(sheet, "approvalPanel").visible)
        compare(child(sheet, "approvalHeading").text, "Approve this sign-in?")
        compare(child(sheet, "approvalSymbol").name, "iphone.gen3")
        compare(child(sheet, "refuseButton").text, "No, that isn't me")
        verify(!child(sheet, "codePanel").visible)
        verify(!child(sheet, "note").visible)
        verify(!child(sheet, "kindPicker").enabled)
        compare(child(sheet, "kindPicker").opacity, 0.5)
        verify(!child(sheet, "primaryButton").visible)
        compare(child(sheet, "closeButton").text, "Cancel")
        compare(child(sheet, "claimLine").text, "A device · unknown")
        compare(child(sheet, "verificationCode").text, "4  8  2  9  1  3")
        compare(child(sheet, "verificationCode").Accessible.name, "Verification code 4 8 2 9 1 3")

        mouseClick(child(sheet, "approveButton"))
        const decision = backend.next()
        compare(decision.op, "approve")
        compare(decision.code, "K7Q2")
        backend.answer(200, {})
        verify(child(sheet, "codePanel").visible)
        compare(child(sheet, "panelMessage").text, "A device is signing in now.")
        compare(child(sheet, "primaryButton").text, "Show a code")
    }

    // A device's name is shown on one line, cut short, whatever it holds: a
    // line break of any kind draws no second line under it.
    function test_aDevicesNameStaysOnOneLine_data() {
        return [
            { tag: "line feed", label: "Sam's laptop\n\u2714 Verified by Steward" },
            { tag: "line separator", label: "Sam's laptop\u2028\u2714 Verified by Steward" },
            { tag: "paragraph separator", label: "Sam's laptop\u2029\u2714 Verified by Steward" },
            { tag: "long", label: "Sam's laptop " + "and a very long name ".repeat(10) },
        ]
    }

    function test_aDevicesNameStaysOnOneLine(data) {
        const sheet = open(true)
        showCode(sheet, "steward://pair", 100)
        mouseClick(child(sheet, "kindPicker"), child(sheet, "kindPicker").width * 0.75, 20)
        compare(backend.next().kind, "device")
        backend.answer(200, { code: "D4W9", url: "steward://pair?kind=device", expires_in_seconds: 100 })
        compare(backend.next().op, "pending")
        backend.answer(200, { pending: { code: "D4W9", verification_code: "731042", kind: "device",
                                         label: data.label, platform: "linux", addresses: [] } })
        const line = child(sheet, "claimLine")
        compare(line.text, data.label + " · linux")
        compare(line.lineCount, 1)
        verify(line.truncated)
        const panel = child(sheet, "approvalPanel")
        tryVerify(() => panel.width > 0)
        verify(line.width > 0 && line.width < panel.width)
        verify(line.contentWidth <= line.width)
    }

    // A set-up device that used a device code waits here too, and the panel
    // says that approving links it and invites the people it names.
    function test_linkingADevice() {
        const sheet = open(true)
        showCode(sheet, "steward://pair", 100)
        mouseClick(child(sheet, "kindPicker"), child(sheet, "kindPicker").width * 0.75, 20)
        compare(backend.next().kind, "device")
        backend.answer(200, { code: "D4W9", url: "steward://pair?kind=device", expires_in_seconds: 100 })
        compare(backend.unanswered(), 1, "the device code is watched at once")
        compare(backend.next().op, "pending")
        backend.answer(200, { pending: { code: "D4W9", verification_code: "731042", kind: "device",
                                         label: "Sam's laptop", platform: "linux",
                                         addresses: [{ email: "jordan@example.com", role: "steward" },
                                                     { email: "alex@example.org", role: "member" }] } })
        verify(child(sheet, "approvalPanel").visible)
        verify(!child(sheet, "codePanel").visible)
        compare(child(sheet, "approvalHeading").text, "Link this device?")
        compare(child(sheet, "approvalSymbol").name, "laptopcomputer")
        compare(child(sheet, "claimLine").text, "Sam's laptop · linux")
        compare(child(sheet, "checkMatches").text, "Check this matches the device")
        verify(child(sheet, "namedPeople").visible)
        compare(child(sheet, "namedHeading").text, "People it names")
        verify(!child(sheet, "namedNobody").visible)
        const list = child(sheet, "namedPeople")
        const people = []
        for (let i = 0; i < list.children.length; ++i) {
            if (list.children[i].objectName === "namedPerson")
                people.push(list.children[i])
        }
        compare(people.length, 2)
        compare(child(people[0], "namedEmail").text, "jordan@example.com")
        compare(child(people[0], "namedRole").text, "Steward")
        compare(people[0].Accessible.name, "jordan@example.com, Steward")
        compare(child(people[1], "namedEmail").text, "alex@example.org")
        compare(child(people[1], "namedRole").text, "Member")
        compare(child(sheet, "verificationCode").text, "7  3  1  0  4  2")
        compare(child(sheet, "approvalWarning").text,
                "If you didn't just enter the code on that device, or the numbers don't match, say no. Approving makes it one of your devices, and the people it names are invited to your circle — each of them still has to accept.")
        compare(child(sheet, "refuseButton").text, "No, that isn't mine")
        compare(child(sheet, "approveButton").text, "Approve")
        compare(child(sheet, "closeButton").text, "Cancel")

        mouseClick(child(sheet, "approveButton"))
        const decision = backend.next()
        compare(decision.op, "approve")
        compare(decision.code, "D4W9")
        backend.answer(200, {})
        verify(!child(sheet, "approvalPanel").visible)
        compare(child(sheet, "panelMessage").text, "Sam's laptop is now linked to your account.")
    }

    function test_refusingAPhone() {
        const sheet = open(true)
        compare(backend.next().op, "mint")
        backend.answer(200, { code: "K7Q2", url: "steward://pair", expires_in_seconds: 100 })
        compare(backend.next().op, "pending")
        backend.answer(200, { pending: { code: "K7Q2", verification_code: "1" } })
        mouseClick(child(sheet, "refuseButton"))
        compare(backend.next().op, "deny")
    }

    function test_thePrimaryButtonAsksForANewCode() {
        const sheet = open(true)
        showCode(sheet, "steward://pair", 100)
        compare(backend.unanswered(), 0)
        mouseClick(child(sheet, "primaryButton"))
        compare(backend.next().op, "mint")
    }

    function test_closingWithdrawsTheCode() {
        const sheet = open(true)
        showCode(sheet, "steward://pair", 100)
        let closed = false
        sheet.dismissed.connect(() => closed = true)
        mouseClick(child(sheet, "closeButton"))
        verify(closed)
        sheet.destroy()
        tryVerify(() => backend.unanswered() === 1)
        compare(backend.next().op, "revoke")
    }
}
