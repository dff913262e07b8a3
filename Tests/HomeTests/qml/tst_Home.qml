import QtQuick
import QtTest
import Steward

// Home and the exercise, driven with real clicks and keys against a real
// engine on a sandbox root; wins go to the real development backend.
Item {
    id: window
    width: 900
    height: 1400

    Component {
        id: sectionComponent
        HomeView {
            anchors.fill: parent
            engine: harness.engine
            accounts: harness.accounts
            circle: harness.circle
        }
    }

    SignalSpy {
        id: cycleSpy
        signalName: "cycleChange"
    }

    TestCase {
        name: "Home"
        when: windowShown

        property var section: null

        function init() {
            harness.reset()
        }
        function cleanup() {
            // The spy lets go first: a section being torn down may still
            // signal, and that must not count in the next test.
            cycleSpy.target = null
            cycleSpy.clear()
            if (section)
                section.destroy()
            section = null
            window.width = 900
            window.height = 1400
        }

        function show() {
            section = createTemporaryObject(sectionComponent, window)
            verify(section)
            cycleSpy.target = section
            cycleSpy.clear()
            tryVerify(() => laidOut(section), 2000, "the section laid out")
            return section
        }
        // True once no item under `item` waits to be laid out.
        function laidOut(item) {
            if (isPolishScheduled(item))
                return false
            for (let i = 0; i < item.children.length; ++i) {
                if (!laidOut(item.children[i]))
                    return false
            }
            return true
        }
        function child(name) {
            const item = findChild(section, name)
            verify(item, name)
            return item
        }
        // Waits until probe() has given the same answer, not null, for 200 ms
        // in a row with nothing waiting to be laid out. One short look is not
        // enough: on a slow build an animation's frames come further apart
        // than a look takes, so a moving item can seem still between two.
        function steady(probe, what) {
            let last = null
            let stillFor = 0
            for (let waited = 0; waited < 10000 && stillFor < 200; waited += 50) {
                wait(50)
                const now = probe()
                stillFor = now !== null && now === last && laidOut(section) ? stillFor + 50 : 0
                last = now
            }
            verify(stillFor >= 200, what)
        }
        // Waits until layout and the section's scrolling have placed the item.
        function settle(item, what) {
            steady(() => {
                if (item.width <= 0)
                    return null
                const p = item.mapToItem(section, 0, 0)
                return p.x + "," + p.y + " " + item.width + "x" + item.height
            }, what || item.objectName + " stops moving")
        }
        // Moves the scroll view so the item is on screen, then clicks it.
        function click(name) {
            const item = child(name)
            tryVerify(() => item.visible && item.width > 0, 2000, name + " shown")
            settle(item)
            const p = item.mapToItem(section.scroller.contentItem, 0, 0)
            section.scroller.contentY = Math.max(0, Math.min(p.y - 100,
                section.scroller.contentHeight - section.scroller.height))
            settle(item)
            mouseClick(item)
        }
        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function step() {
            return section.presenter.step
        }
        function advance() {
            harness.advance(50)
            tryVerify(() => laidOut(section), 2000, "the section laid out")
        }

        function test_exerciseFromNamingTheFeelingToTheWin() {
            harness.install()
            show()
            const before = harness.backendWins()
            compare(child("home.title").text, "You're protected")

            click("home.startCycle")
            advance()
            verify(section.presenter.inCycle)
            compare(cycleSpy.signalArguments[0][0], true)
            compare(child("home.title").text, "Name it")
            compare(child("home.detail").text, "Step 1 of 4")

            // Naming the feeling, then the breathing guide.
            verify(child("name.next").disabled)
            click("name.chip.Angry")
            verify(!child("name.next").disabled)
            click("name.next")
            compare(child("breathe.line").text, "Breath 1 of 4")
            harness.advance(4000)
            compare(child("breathe.phase").text, "Hold")
            click("breathe.button")
            compare(step(), 1)

            // The lie turned over, then the verse typed.
            const truth = section.cycleFlow.stepItem
            truth.presenter.draw(0, 1)
            verify(child("truth.next").disabled)
            click("truth.card")
            compare(child("truth.card").Accessible.name,
                    "Truth: Every time you hold on, the pull gets quieter. This time matters.")
            click("truth.next")
            click("truth.editor")
            type("god is our refuge and strength a very present help in trouble")
            tryVerify(() => !child("truth.continue").disabled)
            verify(!child("truth.skip").visible)
            // Tab leaves the verse for the next control, typing no tab into
            // it, and Return presses that control.
            keyClick(Qt.Key_Tab)
            verify(!child("truth.editor").text.includes("\t"))
            compare(truth.Window.activeFocusItem, child("truth.continue"))
            keyClick(Qt.Key_Return)
            compare(step(), 2)

            click("move.row.2")
            click("move.done")
            compare(step(), 3)
            compare(child("home.title").text, "Reach out")

            click("reach.hold")
            compare(child("reach.reached").text, "That\u2019s okay.")
            click("reach.rate.4")
            verify(child("reach.strongLine").visible)
            compare(child("reach.again").kind, SD3ButtonKind.Primary)
            click("reach.rate.2")
            verify(!child("reach.strongLine").visible)
            click("reach.through")

            compare(step(), 4)
            compare(child("home.title").text, "That\u2019s a win")
            compare(child("win.line").text, "Your first time through. Steward counts that you came through, never what you wrote.")
            compare(harness.localWins(), 1)
            tryVerify(() => { harness.advance(0); return harness.backendWins() === before + 1 }, 10000)
            tryVerify(() => harness.unsentWins() === 0, 5000)

            click("win.done")
            advance()
            verify(!section.presenter.inCycle)
            compare(cycleSpy.signalArguments[cycleSpy.count - 1][0], false)
            compare(child("home.title").text, "You're protected")
        }

        // Where the desktop has nothing to open phone links with, the card
        // says so and gives the number to read and copy.
        function test_crisisNumberWhereNothingOpensPhoneLinks() {
            harness.install()
            harness.phoneLinksOpen(false)
            show()
            click("home.startCycle")
            advance()
            click("name.chip.Something else")
            click("name.own")
            type("I want to end it all")
            click("cycle.crisis.text")
            compare(child("cycle.crisis.linkNote").text,
                    "Nothing on this computer can send texts. Text 988 from your phone.")
            click("cycle.crisis.call")
            compare(child("cycle.crisis.linkNote").text,
                    "Nothing on this computer can make calls. Call 988 from your phone.")
            compare(harness.openedLinks(), [])
            // What came of the press is told as it shows.
            compare(child("cycle.crisis.linkNote").Accessible.role, Accessible.AlertMessage)

            // The number is a stop of the Tab chain, with its ring, selected to copy.
            const number = child("cycle.crisis.number")
            compare(number.text, "988")
            compare(number.Accessible.name, "The Lifeline\u2019s number, 988")
            const ring = findChild(number, "focusRing")
            verify(!ring.visible)
            for (let i = 0; i < 12 && !number.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(number.activeFocus, "Tab reaches the number")
            verify(ring.visible)
            compare(number.selectedText, "988")
        }

        // Presses Tab until the named control has the keyboard's focus, as a person
        // without a pointer does; the control shows its ring.
        function tabTo(name) {
            const item = child(name)
            for (let i = 0; i < 40 && item.Window.activeFocusItem !== item; ++i)
                keyClick(Qt.Key_Tab)
            compare(item.Window.activeFocusItem, item, "Tab reaches " + name)
            const ring = findChild(item, "focusRing")
            verify(ring !== null && ring.visible, name + " shows its focus ring")
            return item
        }

        // The whole exercise with the keyboard alone: each control found by Tab and
        // pressed with Space or Return, the lie card and the movement rows too.
        function test_theWholeExerciseByKeyboard() {
            harness.install()
            show()
            tabTo("home.startCycle")
            keyClick(Qt.Key_Return)
            advance()
            verify(section.presenter.inCycle)

            tabTo("name.chip.Tired")
            keyClick(Qt.Key_Space)
            tabTo("name.next")
            keyClick(Qt.Key_Return)
            tabTo("breathe.button")
            keyClick(Qt.Key_Space)
            compare(step(), 1)

            // The lie card is a button a screen reader names; Space and Return turn it.
            section.cycleFlow.stepItem.presenter.draw(0, 1)
            const card = tabTo("truth.card")
            compare(card.Accessible.role, Accessible.Button)
            verify(child("truth.next").disabled)
            keyClick(Qt.Key_Space)
            verify(!child("truth.next").disabled)
            keyClick(Qt.Key_Return)
            verify(child("truth.next").disabled)
            keyClick(Qt.Key_Enter)
            verify(!child("truth.next").disabled)
            tabTo("truth.next")
            keyClick(Qt.Key_Return)
            const editor = child("truth.editor").editor
            for (let i = 0; i < 10 && editor.Window.activeFocusItem !== editor; ++i)
                keyClick(Qt.Key_Tab)
            verify(editor.activeFocus)
            type("god is our refuge and strength a very present help in trouble")
            tabTo("truth.continue")
            keyClick(Qt.Key_Return)
            compare(step(), 2)

            // The movements are radio options: Space chooses one, Return another.
            verify(child("move.done").disabled)
            const row = tabTo("move.row.1")
            compare(row.Accessible.name, child("move.step").presenter.moves[1])
            keyClick(Qt.Key_Space)
            verify(row.checked)
            verify(!child("move.done").disabled)
            const other = tabTo("move.row.2")
            keyClick(Qt.Key_Return)
            verify(other.checked)
            verify(!row.checked)
            tabTo("move.done")
            keyClick(Qt.Key_Return)
            compare(step(), 3)

            tabTo("reach.hold")
            keyClick(Qt.Key_Return)
            tabTo("reach.rate.3")
            keyClick(Qt.Key_Space)
            tabTo("reach.through")
            keyClick(Qt.Key_Return)
            compare(step(), 4)
            tabTo("win.done")
            keyClick(Qt.Key_Return)
            leaveSettled()
            verify(!section.presenter.inCycle)
            // Finished, the focus is back on "I need a moment", which opened the exercise.
            compare(section.Window.activeFocusItem, child("home.startCycle"))
        }

        // Until the exercise has faded out and Home is back.
        function leaveSettled() {
            for (let i = 0; i < 20 && (section.presenter.inCycle || section.presenter.busy); ++i)
                advance()
            verify(!section.presenter.inCycle && !section.presenter.busy)
            wait(0)
        }

        // Closing the exercise, by its close button or Escape, gives the focus back to
        // "I need a moment", so the next Tab goes on from there and not from the rail.
        function test_closingTheExerciseGivesTheFocusBackToItsOpener() {
            harness.install()
            show()
            const start = tabTo("home.startCycle")
            keyClick(Qt.Key_Return)
            advance()
            verify(section.presenter.inCycle)
            tabTo("home.close")
            keyClick(Qt.Key_Space)
            leaveSettled()
            compare(section.Window.activeFocusItem, start)
            verify(findChild(start, "focusRing").visible)

            keyClick(Qt.Key_Return)
            advance()
            tabTo("name.chip.Angry")
            keyClick(Qt.Key_Escape)
            leaveSettled()
            compare(section.Window.activeFocusItem, start)
            const next = start.nextItemInFocusChain(true)
            keyClick(Qt.Key_Tab)
            compare(section.Window.activeFocusItem, next)
        }

        function test_crisisCardAppearsWhileTypingAndStaysDismissed() {
            harness.install()
            show()
            click("home.startCycle")
            advance()
            const card = child("cycle.crisis")
            click("name.chip.Something else")
            click("name.own")
            type("I want to end it al")
            verify(!card.visible)
            type("l")
            verify(card.visible)

            verify(!child("cycle.crisis.help").visible)
            click("cycle.crisis.call")
            compare(child("cycle.crisis.linkNote").text,
                    "If nothing opened to make the call, call 988 from your phone.")
            click("cycle.crisis.text")
            compare(harness.openedLinks(), ["tel:988", "sms:988"])
            compare(child("cycle.crisis.linkNote").text,
                    "If nothing opened to send the text, text 988 from your phone.")
            verify(child("cycle.crisis.help").visible)
            verify(card.visible)

            // It stays above the later steps until dismissed.
            click("name.next")
            click("breathe.button")
            verify(card.visible)
            // Dismissed from the keyboard, the card takes the focus on to the step's first
            // control, not out of the page.
            const okay = child("cycle.crisis.okay")
            okay.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            verify(!card.visible)
            tryVerify(() => {
                const now = okay.Window.activeFocusItem
                return now !== null && now.activeFocusOnTab && child("cycle.flow").contains(
                    child("cycle.flow").mapFromItem(now, 1, 1))
            })

            click("truth.card")
            click("truth.next")
            click("truth.skip")
            click("move.row.0")
            click("move.done")
            compare(step(), 3)
            click("reach.editor")
            keyClick(Qt.Key_End, Qt.ControlModifier)
            type(" suicidal")
            verify(!card.visible)
        }

        // In a low window, the crisis card coming in above the editor being typed in
        // does not push that editor out of sight.
        function test_theCrisisCardLeavesTheEditorInSight() {
            harness.install()
            window.height = 600
            show()
            click("home.startCycle")
            advance()
            click("name.chip.Something else")
            const own = child("name.own")
            click("name.own")
            type("I want to end it al")
            const card = child("cycle.crisis")
            verify(!card.visible)
            type("l")
            verify(card.visible)
            const editor = section.Window.activeFocusItem
            let inOwn = false
            for (let i = editor; i; i = i.parent)
                inOwn = inOwn || i === own
            verify(inOwn, "the typing goes on in the own words' editor")
            settle(own, "the editor comes to rest")
            const scroller = section.scroller
            const p = editor.mapToItem(scroller, 0, 0)
            verify(p.y >= 0 && p.y + Math.min(editor.height, scroller.height) <= scroller.height,
                   "the editor at " + p.y + " of " + scroller.height)
            window.height = 1400
        }

        // In the smallest window the exercise's close button, which floats over the
        // scroll view, lies beside the steps, never over their headings, however far
        // they scroll.
        function test_theCloseButtonCoversNoStep() {
            harness.install()
            window.width = 678
            window.height = 600
            show()
            click("home.startCycle")
            advance()
            const close = child("home.close")
            const flow = child("cycle.flow")
            settle(flow)
            const closeRight = close.mapToItem(section, close.width, 0).x
            for (const contentY of [0, section.scroller.contentHeight - section.scroller.height]) {
                section.scroller.contentY = Math.max(0, contentY)
                const left = flow.mapToItem(section, 0, 0).x
                verify(left >= closeRight, "the steps start at " + left + ", the button ends at "
                       + closeRight)
            }
        }

        function test_escapeLeavesTheCycleButNotWhileEntering() {
            harness.install()
            show()
            click("home.startCycle")
            keyClick(Qt.Key_Escape) // still entering: ignored
            advance()
            verify(section.presenter.inCycle)
            verify(child("home.close").enabled)
            compare(child("home.close").Accessible.name, "Close and go back to Home")
            keyClick(Qt.Key_Escape)
            advance()
            verify(!section.presenter.inCycle)
        }

        function test_switchBackOnPostsToTheEngine() {
            harness.install()
            harness.pause(-60, 1800)
            show()
            compare(child("home.title").text, "Protection is paused")
            compare(child("home.detail").text, "30 minutes left on this computer")
            compare(child("home.blocked").note, "blocking is paused")
            const button = child("home.statusButton")
            compare(button.label, "Switch back on")
            click("home.statusButton")
            compare(harness.inbox(), ["action=resume\n"])
            verify(harness.engine.busy)
            verify(button.disabled)
            click("home.statusButton") // ignored while the engine is busy
            compare(harness.inbox().length, 1)
            harness.advance(3000)
            verify(!harness.engine.busy)
            verify(!button.disabled)
        }

        function test_homeCardsByState() {
            show()
            compare(child("home.title").text, "Not protected yet")
            compare(child("home.devices").note, "not set up yet")
            verify(!child("home.statusButton").visible)
            compare(child("home.circle").sub, "Invite someone to stand with you.")
            compare(child("home.statusCard").Accessible.name,
                    "Not protected yet. Finish setting up protection on this computer. See your devices.")
        }

        // Every control of every cycle step lies inside the section as the
        // section itself leaves it scrolled, in the window's 800-point height.
        function inView(names) {
            for (const name of names) {
                const item = child(name)
                tryVerify(() => item.visible, 2000, name + " shown")
                settle(item, name + " comes to rest")
                const p = item.mapToItem(section, 0, 0)
                verify(p.y >= 0 && p.y + item.height <= section.height && p.x >= 0
                       && p.x + item.width <= section.width,
                       name + " at " + JSON.stringify(p) + " size " + item.width + "x"
                       + item.height + " inside " + section.width + "x" + section.height)
            }
        }
        function press(name) {
            inView([name])
            mouseClick(child(name))
        }
        function test_everyCycleControlFitsAnEightHundredPointWindow() {
            harness.install()
            window.width = 980
            window.height = 800
            show()
            click("home.startCycle")
            advance()

            inView(["name.chip.Angry", "name.chip.Something else", "name.next"])
            press("name.chip.Tired")
            press("name.next")

            inView(["breathe.circle", "breathe.line", "breathe.button"])
            // The guide is centred on the step.
            const stepItem = child("name.step")
            const circle = child("breathe.circle")
            const button = child("breathe.button")
            const centre = (item) => item.mapToItem(stepItem, item.width / 2, 0).x
            tryVerify(() => Math.abs(centre(circle) - stepItem.width / 2) <= 1, 2000,
                      "the circle's centre " + centre(circle) + " on the step's " + stepItem.width / 2)
            fuzzyCompare(centre(button), stepItem.width / 2, 1)
            for (let t = 0; t < 56; ++t)
                harness.advance(1000)
            compare(child("breathe.line").text, "Four slow breaths.")
            inView(["breathe.circle", "breathe.button"])
            press("breathe.button")
            compare(step(), 1)

            inView(["truth.card", "truth.another", "truth.next"])
            press("truth.card")
            press("truth.next")
            inView(["truth.editor", "truth.continue", "truth.skip"])
            press("truth.skip")
            compare(step(), 2)

            inView(["move.row.0", "move.row.3", "move.done"])
            press("move.row.1")
            press("move.done")
            compare(step(), 3)

            inView(["reach.editor", "reach.copy", "reach.hold"])
            press("reach.hold")
            inView(["reach.rate.1", "reach.rate.5"])
            press("reach.rate.4")
            inView(["reach.strongLine", "reach.through", "reach.again"])
            press("reach.through")
            compare(step(), 4)
            press("win.done")
            advance()
            verify(!section.presenter.inCycle)
            window.width = 900
            window.height = 1400
        }

        // Every moment of the turn: both faces stay inside the card's box (so nothing
        // reaches past the column or over the buttons below), and mid-turn the nearer
        // edge is taller than the farther one.
        function test_cardTurnsInPerspectiveInsideItsColumn() {
            harness.install()
            show()
            click("home.startCycle")
            advance()
            click("name.chip.Angry")
            click("name.next")
            click("breathe.button")
            compare(step(), 1)
            const card = child("truth.card")
            tryVerify(() => card.width > 0)
            const faces = [child("truth.lieFace"), child("truth.truthFace")]
            card.instant = true // each moment set at once rather than animated to
            for (let t = 0; t <= 1.0001; t += 0.05) {
                card.turn = t
                for (const face of faces) {
                    const corners = [face.mapToItem(card, 0, 0), face.mapToItem(card, face.width, 0),
                                     face.mapToItem(card, 0, face.height),
                                     face.mapToItem(card, face.width, face.height)]
                    for (const c of corners) {
                        verify(c.x >= -0.5 && c.x <= card.width + 0.5 && c.y >= -0.5
                               && c.y <= card.height + 0.5,
                               face.objectName + " at turn " + t.toFixed(2) + ": " + JSON.stringify(c))
                    }
                    if (t > 0.1 && t < 0.9) {
                        const leftEdge = corners[2].y - corners[0].y
                        const rightEdge = corners[3].y - corners[1].y
                        verify(Math.abs(leftEdge - rightEdge) > 4,
                               face.objectName + " in perspective at " + t.toFixed(2) + ": "
                               + leftEdge + " and " + rightEdge)
                    }
                }
            }
            // At rest the truth lies flat over the whole card.
            compare(faces[1].mapToItem(card, 0, 0), Qt.point(0, 0))
            compare(faces[1].mapToItem(card, faces[1].width, faces[1].height),
                    Qt.point(card.width, card.height))
        }

        function test_chipsWrapAtANarrowWidth() {
            harness.install()
            window.width = 420
            show()
            click("home.startCycle")
            advance()
            const chips = child("name.chips")
            const first = child("name.chip.Angry")
            const last = child("name.chip.Something else")
            verify(last.y > first.y, "the chips wrap into rows")
            compare(first.x, 0)
            compare(first.y, 0)
            compare(chips.implicitHeight, last.y + last.height)
            verify(last.x + last.width <= chips.width)
            window.width = 900
        }
    }
}
