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
                text: presenter.waitingError
                color: SD3.danger
            }
            Repeater {
                model: presenter.waiting
                SD3Row {
                    id: waitingRow
                    required property string key
                    required property string email
                    required property string role
                    required property string spoken
                    required property string approveName
                    required property string removeName
                    required sub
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
                            objectName: "removeAddress"
                            label: root.texts.removeTitle
                            kind: SD3ButtonKind.Secondary
                            small: true
                            disabled: presenter.deciding
                            Accessible.name: waitingRow.removeName
                            onClicked: presenter.removeAddress(waitingRow.key)
                        }
                        SD3Button {
                            objectName: "approveAddress"
                            label: root.texts.approveTitle
                            kind: SD3ButtonKind.Primary
                            small: true
                            disabled: presenter.deciding
                            Accessible.name: waitingRow.approveName
                            onClicked: presenter.approveAddress(waitingRow.key)
                        }
                    }
                }
            }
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
