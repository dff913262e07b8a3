import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Steward

// The "Add a device" sheet: a sign-in code for a phone or a device code for a
// set-up computer, as a QR code with its countdown, and the approval of a
// phone that used a sign-in code. Every presentation has its own pairing
// store; everything shown comes from the store through the presenter.
Rectangle {
    id: root
    property AccountStore accounts
    // Closes the sheet; the host hides it.
    signal dismissed()

    readonly property alias pairing: pairing
    readonly property alias model: model

    implicitWidth: 460
    width: 460
    implicitHeight: column.implicitHeight + 56
    color: SD2.bg

    PairingStore {
        id: pairing
        accounts: root.accounts
    }
    PairDeviceSheetPresenter {
        id: model
        store: pairing
    }

    Component.onCompleted: pairing.mint()
    // However the sheet goes, a shown code is withdrawn.
    Component.onDestruction: pairing.clear()
    onVisibleChanged: if (!visible) pairing.clear()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 28
        spacing: 18

        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Text {
                text: model.heading
                textFormat: Text.PlainText
                font: SD2Font.head(24)
                color: SD2.text
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Text {
                    objectName: "explanation"
                    width: parent.width
                    anchors.top: parent.top
                    text: model.explanation
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: SD2Font.body(15, SD2Font.Regular)
                    color: SD2.text2
                }
            }
        }

        SD2SegmentedPicker {
            objectName: "kindPicker"
            Layout.fillWidth: true
            options: ["signin", "device"]
            selection: pairing.kind
            segmentHeight: 34
            title: option => option === "signin" ? model.signinTitle : model.deviceTitle
            enabled: model.pickerEnabled
            opacity: model.pickerEnabled ? 1 : 0.5
            onActivated: option => pairing.kind = option
        }

        // The code panel.
        Rectangle {
            objectName: "codePanel"
            visible: !model.showsApproval
            Layout.fillWidth: true
            implicitHeight: panelContent.implicitHeight + 36
            radius: 26
            color: SD2.card
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.1125)

            ColumnLayout {
                id: panelContent
                anchors.centerIn: parent
                width: parent.width
                spacing: 14

                // Outcome, expired code, error or nothing yet.
                Item {
                    visible: model.panel === "outcome" || model.panel === "message"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 240
                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 10
                        SymbolIcon {
                            Layout.alignment: Qt.AlignHCenter
                            name: model.panelSymbol
                            size: 30
                            weight: Font.Light
                            color: model.panel === "outcome" ? SD2.positive : SD2.text2
                        }
                        Text {
                            objectName: "panelMessage"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: 300
                            text: model.panelMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            font: SD2Font.body(15, SD2Font.Regular)
                            color: model.panel === "outcome" ? SD2.text : SD2.text2
                        }
                    }
                }

                Item {
                    visible: model.panel === "busy"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 240
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: parent.visible
                        width: 24
                        height: 24
                    }
                }

                // The live code: QR image, code and countdown.
                Rectangle {
                    objectName: "qrFrame"
                    visible: model.panel === "code"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 220 + 28
                    implicitHeight: 220 + 28
                    radius: 12
                    color: "white"
                    PairingQRCode {
                        id: qr
                        objectName: "qrCode"
                        anchors.centerIn: parent
                        width: 220
                        height: 220
                        text: pairing.url
                        visible: valid
                        Accessible.role: Accessible.Graphic
                        Accessible.name: model.qrAccessibleName
                    }
                }
                Text {
                    objectName: "qrFailed"
                    visible: model.panel === "code" && !qr.valid
                    Layout.alignment: Qt.AlignHCenter
                    text: model.qrFailed
                    textFormat: Text.PlainText
                    font: SD2Font.body(15, SD2Font.Regular)
                    color: SD2.text2
                }
                ColumnLayout {
                    visible: model.panel === "code"
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    Text {
                        objectName: "codeText"
                        Layout.alignment: Qt.AlignHCenter
                        text: pairing.code
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        font.letterSpacing: 3
                        color: SD2.text
                    }
                    Text {
                        objectName: "expiresText"
                        Layout.alignment: Qt.AlignHCenter
                        text: model.expiresText
                        textFormat: Text.PlainText
                        font: SD2Font.body(13, SD2Font.Regular)
                        color: SD2.text2
                    }
                }
            }
        }

        // The note: the mobile app is not out yet.
        Item {
            objectName: "note"
            visible: !model.showsApproval
            Layout.fillWidth: true
            implicitHeight: noteRow.implicitHeight + 24
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: SD2.outline
                    strokeWidth: 1.5
                    fillColor: "transparent"
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [5 / 1.5, 4 / 1.5]
                    PathSvg {
                        readonly property real w: root.width - 56 - 0.75
                        readonly property real h: noteRow.implicitHeight + 24 - 0.75
                        path: "M 16.75 0.75 H " + (w - 16) + " A 16 16 0 0 1 " + w + " 16.75"
                              + " V " + (h - 16) + " A 16 16 0 0 1 " + (w - 16) + " " + h
                              + " H 16.75 A 16 16 0 0 1 0.75 " + (h - 16)
                              + " V 16.75 A 16 16 0 0 1 16.75 0.75 Z"
                    }
                }
            }
            RowLayout {
                id: noteRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "info.circle"
                    size: 14
                    weight: Font.DemiBold
                    color: SD2.text2
                }
                Text {
                    Layout.fillWidth: true
                    text: model.note
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: SD2Font.body(14, SD2Font.Regular)
                    color: SD2.text2
                }
            }
        }

        // The approval panel, while a phone waits.
        Rectangle {
            objectName: "approvalPanel"
            visible: model.showsApproval
            Layout.fillWidth: true
            implicitHeight: approval.implicitHeight + 36
            radius: 26
            color: SD2.card
            border.width: 1.5
            border.color: SD2.attention

            ColumnLayout {
                id: approval
                anchors.fill: parent
                anchors.margins: 18
                spacing: 16

                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: SD2.attention
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "iphone.gen3"
                            size: 18
                            weight: Font.DemiBold
                            color: SD2.attentionText
                        }
                    }
                    ColumnLayout {
                        spacing: 2
                        Text {
                            text: model.approveHeading
                            textFormat: Text.PlainText
                            font: SD2Font.body(17, SD2Font.Semibold)
                            color: SD2.text
                        }
                        Text {
                            objectName: "claimLine"
                            text: model.claimLine
                            textFormat: Text.PlainText
                            font: SD2Font.body(14, SD2Font.Regular)
                            color: SD2.text2
                        }
                    }
                    Item { Layout.fillWidth: true }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: verification.implicitHeight + 32
                    radius: 26
                    color: SD2.inset
                    ColumnLayout {
                        id: verification
                        anchors.centerIn: parent
                        width: parent.width - 16
                        spacing: 6
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: model.checkMatches
                            textFormat: Text.PlainText
                            font: SD2Font.body(13, SD2Font.Semibold)
                            color: SD2.text2
                        }
                        Text {
                            objectName: "verificationCode"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: verification.width
                            // A long code shrinks to stay inside its box.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 20
                            horizontalAlignment: Text.AlignHCenter
                            text: model.verificationText
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 40
                            font.weight: Font.DemiBold
                            color: SD2.text
                            Accessible.name: model.verificationAccessibleName
                        }
                    }
                }

                Text {
                    Layout.fillWidth: true
                    text: model.approveWarning
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: SD2Font.body(14, SD2Font.Regular)
                    color: SD2.text2
                }

                RowLayout {
                    spacing: 10
                    Layout.fillWidth: true
                    SD2Button {
                        objectName: "refuseButton"
                        text: model.refuseTitle
                        kind: SD2ButtonKind.Secondary
                        onClicked: pairing.decide(false)
                    }
                    Item { Layout.fillWidth: true }
                    SD2Button {
                        objectName: "approveButton"
                        text: model.approveTitle
                        kind: SD2ButtonKind.Primary
                        enabled: !pairing.busy
                        onClicked: pairing.decide(true)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            SD2Button {
                objectName: "closeButton"
                text: model.closeTitle
                kind: SD2ButtonKind.Secondary
                onClicked: root.dismissed()
            }
            Item { Layout.fillWidth: true }
            SD2Button {
                objectName: "primaryButton"
                visible: model.primaryVisible
                text: model.primaryTitle
                kind: SD2ButtonKind.Primary
                enabled: model.primaryEnabled
                onClicked: pairing.mint()
            }
        }
    }
}
