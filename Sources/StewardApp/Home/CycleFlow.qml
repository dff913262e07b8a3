import QtQuick
import QtQuick.Layouts
import Steward

// The exercise: the current step of the current round, made anew at every
// change of either, the win step after the last, and the crisis card above
// them once the person's words mention self-harm.
ColumnLayout {
    id: root
    objectName: "cycle.flow"
    property HomePresenter home
    readonly property alias presenter: presenter
    readonly property string identity: home ? home.step + "-" + home.round : ""
    readonly property Item stepItem: content.item as Item
    // The step grew below the visible part (the breathing guide, the verse, the rating):
    // the host scrolls to its end.
    signal reveal()
    // Around the win step's next-step card.
    readonly property real nextStepPadding: 22

    spacing: Space.xl

    CycleFlowPresenter { id: presenter }

    // "I'm okay, keep going" takes the card away with itself: the focus goes on to the
    // step's first control.
    FocusKeeper {
        area: crisisCard
    }

    SD3Glass {
        id: crisisCard
        objectName: "cycle.crisis"
        visible: presenter.crisisShown
        Layout.fillWidth: true
        radius: Radius.l
        sheen: SD3Sheen.TopLeft
        Item {
            implicitHeight: crisis.implicitHeight + 2 * Space.card
            ColumnLayout {
                id: crisis
                anchors.fill: parent
                anchors.margins: Space.card
                spacing: Space.m
                SD3Text {
                    Layout.fillWidth: true
                    text: presenter.text.crisisTitle
                    style: SD3Type.BodyStrong
                    color: SD3.text
                    wrapMode: Text.Wrap
                }
                SD3Text {
                    Layout.fillWidth: true
                    text: presenter.text.crisisBody
                    announced: true
                    style: SD3Type.Body
                    color: SD3.text2
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    spacing: Space.s
                    SD3Button {
                        objectName: "cycle.crisis.call"
                        label: presenter.text.call
                        systemImage: "phone"
                        kind: SD3ButtonKind.Primary
                        onClicked: {
                            const link = presenter.linkToOpen(CycleFlowPresenter.Call)
                            if (link.length > 0)
                                presenter.linkTried(CycleFlowPresenter.Call, Qt.openUrlExternally(link))
                        }
                    }
                    SD3Button {
                        objectName: "cycle.crisis.text"
                        label: presenter.text.textLine
                        systemImage: "message"
                        kind: SD3ButtonKind.Secondary
                        onClicked: {
                            const link = presenter.linkToOpen(CycleFlowPresenter.Text)
                            if (link.length > 0)
                                presenter.linkTried(CycleFlowPresenter.Text, Qt.openUrlExternally(link))
                        }
                    }
                }
                // The number to use from a phone, to read or copy, once a link was tried.
                RowLayout {
                    objectName: "cycle.crisis.help"
                    visible: presenter.linkNote.length > 0
                    Layout.fillWidth: true
                    spacing: Space.m
                    TextEdit {
                        id: crisisNumber
                        objectName: "cycle.crisis.number"
                        readOnly: true
                        selectByMouse: true
                        selectByKeyboard: true
                        activeFocusOnTab: true
                        textFormat: TextEdit.PlainText
                        text: presenter.text.number
                        font: SD3Type.font(SD3Type.Title)
                        color: SD3.text
                        selectionColor: SD3.textSelection
                        Accessible.role: Accessible.StaticText
                        Accessible.name: presenter.text.numberName
                        // Reached by the keyboard, the number is ready to copy.
                        onActiveFocusChanged: if (activeFocus) selectAll()
                        SD3FocusRing {
                            shown: crisisNumber.activeFocus
                            controlRadius: Space.xs
                        }
                    }
                    SD3Text {
                        objectName: "cycle.crisis.linkNote"
                        Layout.fillWidth: true
                        // What came of "Call 988" or "Text 988", told as it shows.
                        announced: true
                        text: presenter.linkNote
                        style: SD3Type.Callout
                        color: SD3.text2
                        wrapMode: Text.Wrap
                    }
                }
                SD3Text {
                    Layout.fillWidth: true
                    text: presenter.text.crisisNote
                    style: SD3Type.Caption
                    color: SD3.text2
                    wrapMode: Text.Wrap
                }
                SD3Button {
                    objectName: "cycle.crisis.okay"
                    label: presenter.text.okay
                    kind: SD3ButtonKind.Text
                    small: true
                    onClicked: presenter.dismissCrisis()
                }
            }
        }
    }

    SD3Appear {
        index: 0
        Layout.fillWidth: true
        Layout.preferredHeight: root.stepItem ? root.stepItem.implicitHeight : 0
        Loader {
            id: content
            width: parent ? parent.width : 0
        }
    }

    // The identity the shown step was made for: each step is made once.
    property string loaded
    function load() {
        if (loaded === identity)
            return
        loaded = identity
        content.sourceComponent = undefined
        if (!home)
            return
        const s = home.step
        content.sourceComponent = s === 0 ? nameStep : s === 1 ? truthStep : s === 2 ? moveStep
                                : s === 3 ? reachStep : winStep
    }
    onIdentityChanged: load()
    Component.onCompleted: load()

    // Made by the Loader, which in Qt 6.4 cannot make bound components: the steps read
    // this file's ids through their creation context, which qmllint cannot follow.
    // qmllint disable unqualified
    Component {
        id: nameStep
        NameAndBreathe {
            home: root.home
            onWords: (text) => root.presenter.testWords(text)
            onNext: root.home.next()
            onReveal: root.reveal()
        }
    }
    Component {
        id: truthStep
        TruthStep {
            onNext: root.home.next()
            onReveal: root.reveal()
        }
    }
    Component {
        id: moveStep
        MoveStep { onNext: root.home.next() }
    }
    Component {
        id: reachStep
        ReachOutStep {
            home: root.home
            onWords: (text) => root.presenter.testWords(text)
            onFinish: root.home.finish()
            onAgain: root.home.again()
            onReveal: root.reveal()
        }
    }
    Component {
        id: winStep
        ColumnLayout {
            spacing: Space.xl
            SD3Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: presenter.text.winIntro
                style: SD3Type.Body
                color: SD3.text2
                wrapMode: Text.Wrap
            }
            SD3Glass {
                Layout.fillWidth: true
                radius: Radius.l
                sheen: SD3Sheen.TopLeft
                Item {
                    implicitHeight: nextStep.implicitHeight + 2 * root.nextStepPadding
                    ColumnLayout {
                        id: nextStep
                        anchors.fill: parent
                        anchors.margins: root.nextStepPadding
                        spacing: Space.xs
                        SD3Text {
                            text: presenter.text.nextStepLabel
                            style: SD3Type.Callout
                            color: SD3.text2
                        }
                        SD3Text {
                            Layout.fillWidth: true
                            text: presenter.text.nextStep
                            style: SD3Type.BodyStrong
                            color: SD3.text
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            SD3Text {
                objectName: "win.line"
                visible: text.length > 0
                Layout.fillWidth: true
                text: presenter.winLine(root.home ? root.home.wins : 0)
                style: SD3Type.Caption
                color: SD3.text2
                wrapMode: Text.Wrap
            }
            SD3Button {
                objectName: "win.done"
                label: presenter.text.done
                kind: SD3ButtonKind.Primary
                full: true
                onClicked: root.home.leaveCycle()
            }
        }
    }
    // qmllint enable unqualified
}
