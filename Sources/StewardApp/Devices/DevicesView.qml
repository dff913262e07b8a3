pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// The Devices section: this computer and its protection state, the account's other
// devices with their last check-in, what runs on this computer, and the way into
// pairing another device.
SD3Page {
    id: root
    property Engine engine
    property AccountStore accounts
    property CircleStore circle
    // Run by "Add another device"; the host opens the pairing sheet.
    signal addDevice()

    readonly property alias presenter: presenter
    readonly property var texts: presenter.texts
    // The waiting row decided on last, by its place, and whether it was approved: the
    // focus goes to the same button of the row that takes its place (or of the last row),
    // or past the list once none is left.
    property int decidedIndex: -1
    property bool decidedApprove: false
    // Whether the pressed button had the keyboard's focus, which then moves on.
    property bool decidedFromKeyboard: false
    readonly property Item afterDecision: {
        if (decidedIndex < 0)
            return null
        if (waitingRows.count === 0)
            return addDeviceRow
        // A row's buttons by name: Qt 6.4 casts no item to an inline component's type.
        const row = waitingRows.itemAt(Math.min(decidedIndex, waitingRows.count - 1))
        return row ? row[decidedApprove ? "approveButton" : "removeButton"] : null
    }

    function decide(index: int, approve: bool, key: string, button: Item) {
        decidedIndex = index
        decidedApprove = approve
        decidedFromKeyboard = button.activeFocus
        if (approve)
            presenter.approveAddress(key)
        else
            presenter.removeAddress(key)
    }

    // A waiting address: its role and the two decisions.
    component WaitingRow: SD3Row {
        id: waitingRow
        required property int index
        required property string key
        required property string email
        required property string role
        required property string spoken
        required property string approveName
        required property string removeName
        required sub
        readonly property Item removeButton: removeButton
        readonly property Item approveButton: approveButton
        objectName: "waiting:" + email
        systemImage: "person.badge.plus"
        title: email
        Accessible.name: spoken
        RowLayout {
            spacing: Space.s
            SD3Text {
                objectName: "waitingRole"
                text: waitingRow.role
                style: SD3Type.Footnote
                color: SD3.text2
            }
            SD3Button {
                id: removeButton
                objectName: "removeAddress"
                label: root.texts.removeTitle
                kind: SD3ButtonKind.Secondary
                small: true
                disabled: presenter.deciding
                Accessible.name: waitingRow.removeName
                onClicked: root.decide(waitingRow.index, false, waitingRow.key, removeButton)
            }
            SD3Button {
                id: approveButton
                objectName: "approveAddress"
                label: root.texts.approveTitle
                kind: SD3ButtonKind.Primary
                small: true
                disabled: presenter.deciding
                Accessible.name: waitingRow.approveName
                onClicked: root.decide(waitingRow.index, true, waitingRow.key, approveButton)
            }
        }
    }

    title: texts.title
    sub: presenter.subtitle
    maxWidth: Size.pageWidth

    DevicesPresenter {
        id: presenter
        engine: root.engine
        accounts: root.accounts
        circle: root.circle
    }

    SD3Appear {
        index: 1
        Layout.fillWidth: true
        SD3List {
            title: root.texts.yourDevices
            SD3Row {
                objectName: "thisComputer"
                systemImage: "laptopcomputer"
                title: presenter.thisComputerTitle
                sub: presenter.thisComputerDetail
                SD3State {
                    objectName: "thisComputerChip"
                    label: presenter.thisComputerChip
                    systemImage: presenter.thisComputerChipSymbol
                }
            }
            Repeater {
                model: presenter.otherDevices
                SD3Row {
                    id: deviceRow
                    required property string label
                    required property string symbol
                    required property string chip
                    required property string chipSymbol
                    required sub
                    objectName: "device:" + label
                    systemImage: symbol
                    title: label
                    singleLineTitle: true
                    SD3State {
                        label: deviceRow.chip
                        systemImage: deviceRow.chipSymbol
                    }
                }
            }
        }
    }

    // Addresses the account's devices named after they were linked: nobody is
    // invited until the user approves, and the user may remove any of them.
    SD3Appear {
        id: waitingSection
        objectName: "waitingSection"
        index: 2
        visible: presenter.showsWaiting
        Layout.fillWidth: true
        SD3List {
            title: root.texts.waitingTitle
            // The first rows: what waiting means, and a decision that failed.
            component WaitingLine: Item {
                property alias text: line.text
                property alias color: line.color
                property alias announced: line.announced
                implicitHeight: line.implicitHeight + 2 * Space.l
                SD3Text {
                    id: line
                    x: Space.xxl
                    y: Space.l
                    width: parent.width - 2 * Space.xxl
                    style: SD3Type.Caption
                    color: SD3.text2
                    wrapMode: Text.WordWrap
                }
            }
            WaitingLine {
                objectName: "waitingNote"
                text: root.texts.waitingNote
            }
            WaitingLine {
                objectName: "waitingError"
                visible: presenter.waitingError.length > 0
                announced: true
                text: presenter.waitingError
                color: SD3.danger
            }
            Repeater {
                id: waitingRows
                model: presenter.waiting
                WaitingRow {}
            }
        }
    }

    // What the last decision did, told as it shows; it stays when no address is left.
    SD3Text {
        objectName: "waitingResult"
        visible: text.length > 0
        announced: true
        Layout.fillWidth: true
        text: presenter.waitingResult
        style: SD3Type.Callout
        color: SD3.text2
        wrapMode: Text.Wrap
    }

    // A decision disables its buttons and may take its row away: the focus waits for the
    // answer and then goes to the control that takes the pressed one's place, once the
    // buttons are enabled again.
    Connections {
        target: presenter
        function onDecidingChanged() {
            if (!presenter.deciding && root.decidedFromKeyboard)
                afterAnswer.restart()
        }
    }
    Timer {
        id: afterAnswer
        interval: 0
        onTriggered: {
            root.decidedFromKeyboard = false
            if (root.afterDecision)
                root.afterDecision.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    SD3Appear {
        index: 3
        Layout.fillWidth: true
        SD3List {
            title: root.texts.runningHere
            Repeater {
                model: presenter.running
                SD3Row {
                    id: runningRow
                    required property string symbol
                    required property string chip
                    required property string chipSymbol
                    required title
                    required sub
                    objectName: "running:" + title
                    systemImage: symbol
                    SD3State {
                        label: runningRow.chip
                        systemImage: runningRow.chipSymbol
                    }
                }
            }
        }
    }

    SD3Appear {
        index: 4
        Layout.fillWidth: true
        SD3List {
            // An untitled list starts with no height, and a layout with no height is
            // never arranged; one point gets it going.
            height: Math.max(1, implicitHeight)
            SD3Row {
                id: addDeviceRow
                objectName: "addDevice"
                systemImage: "qrcode"
                title: root.texts.addDevice
                sub: root.texts.addDeviceSub
                clickable: true
                onActivated: root.addDevice()
            }
        }
    }
}
