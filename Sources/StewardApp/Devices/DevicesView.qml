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

    SD3Appear {
        index: 2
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
        index: 3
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
