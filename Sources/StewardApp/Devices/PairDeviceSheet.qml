import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Steward

// The "Add a device" sheet: a sign-in code for a phone or a device code for a
// set-up computer, as a QR code with its countdown, and the approval of a
// phone that used a sign-in code. The presenter holds the state and every
// text; this view lays them out and hands every choice back to it. It paints
// no ground of its own: the sheet host's rounded background shows through.
Item {
    id: root
    objectName: "pairDeviceSheet"
    property AccountStore accounts
    // Closes the sheet; the host hides it.
    signal dismissed()

    readonly property alias presenter: presenter

    // The dialog a screen reader meets first, by its heading; Tab goes on to its controls.
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: presenter.texts.heading

    // This sheet's own measures.
    readonly property real panelBoxHeight: 240
    readonly property real messageWidth: 300
    readonly property real qrSide: 220
    // The smallest the QR code gives way to a low window.
    readonly property real qrMinSide: 132
    readonly property real qrPadding: 14
    readonly property real explanationHeight: 40
    readonly property real dimmedPickerOpacity: 0.5
    readonly property real spinnerSize: 24

    implicitWidth: Size.sheetWidth
    width: Size.sheetWidth
    // As high as its content, but no higher than its window allows; the content scrolls.
    readonly property real contentHeight: column.implicitHeight + 2 * Space.page + Space.xxl
                                          + actions.implicitHeight
    readonly property real roomHeight: Window.height - 2 * Space.xl
    implicitHeight: roomHeight > 0 ? Math.min(contentHeight, roomHeight) : contentHeight
    // In a window too low for the whole sheet, the QR code gives up size so that the
    // code panel (the QR code, the code to type and its countdown) shows whole above the
    // actions, never cut by the scrolling part's edge; what follows it scrolls.
    readonly property real scrollerRoom: roomHeight - Space.page - actions.implicitHeight
                                         - Space.xxl
    readonly property real qrRoom: scrollerRoom - Space.page - codePanel.y - 2 * Space.xxl
                                   - Space.l - codeLines.implicitHeight - 2 * qrPadding
    readonly property real qrShownSide: roomHeight > 0
                                        ? Math.max(qrMinSide, Math.min(qrSide, Math.floor(qrRoom)))
                                        : qrSide

    PairDeviceSheetPresenter {
        id: presenter
        accounts: root.accounts
    }

    Component.onCompleted: presenter.open()
    onVisibleChanged: if (!visible) presenter.close()

    // Everything above the actions; it scrolls when the window is too low for it.
    Flickable {
        id: scroller
        objectName: "pairScroller"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actions.top
        anchors.bottomMargin: Space.xxl
        contentWidth: width
        contentHeight: column.implicitHeight + Space.page
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        FocusInView.enabled: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        // Too low for its content, the keyboard scrolls it: the code, its countdown and the
        // note hold no control to stop on.
        KeyScroll.enabled: true
        Accessible.role: Accessible.Pane
        Accessible.name: presenter.texts.heading

        ColumnLayout {
            id: column
            x: Space.page
            y: Space.page
            width: root.width - 2 * Space.page
            spacing: Space.xxl

            ColumnLayout {
                spacing: Space.xs
                Layout.fillWidth: true
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: presenter.texts.heading
                    textFormat: Text.PlainText
                    font: SD2Font.font(SD2Font.Title)
                    color: SD2.text
                }
                // One box for both kinds, 40 high, or as high as the longer explanation
                // needs where the face wraps it to more lines, so switching kinds moves
                // nothing and no line runs into the picker.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(root.explanationHeight, signInLines.implicitHeight,
                                                     deviceLines.implicitHeight)
                    component Explanation: Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        anchors.top: parent.top
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: SD3Type.face(SD3Type.Callout)
                        color: SD2.text2
                    }
                    Explanation {
                        objectName: "explanation"
                        text: presenter.explanation
                    }
                    Explanation {
                        id: signInLines
                        visible: false
                        text: presenter.explanationFor(PairDeviceSheetPresenter.SignIn)
                    }
                    Explanation {
                        id: deviceLines
                        visible: false
                        text: presenter.explanationFor(PairDeviceSheetPresenter.Device)
                    }
                }
            }

            SD2SegmentedPicker {
                objectName: "kindPicker"
                Layout.fillWidth: true
                options: [PairDeviceSheetPresenter.SignIn, PairDeviceSheetPresenter.Device]
                selection: presenter.kind
                segmentHeight: Size.control
                titles: [presenter.texts.signinTitle, presenter.texts.deviceTitle]
                enabled: presenter.pickerEnabled
                opacity: presenter.pickerEnabled ? 1 : root.dimmedPickerOpacity
                onActivated: option => presenter.choose(option)
            }

            // The code panel.
            Rectangle {
                id: codePanel
                objectName: "codePanel"
                visible: !presenter.showsApproval
                Layout.fillWidth: true
                implicitHeight: panelContent.implicitHeight + 2 * Space.xxl
                radius: Radius.l
                color: SD2.card
                border.width: Size.line
                border.color: SD2.groupBorder

                ColumnLayout {
                    id: panelContent
                    anchors.centerIn: parent
                    width: parent.width
                    spacing: Space.l

                    // Outcome, expired code, error or nothing yet.
                    Item {
                        visible: presenter.panel === PairDeviceSheetPresenter.Outcome
                                 || presenter.panel === PairDeviceSheetPresenter.Message
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.panelBoxHeight
                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: Space.s
                            SymbolIcon {
                                Layout.alignment: Qt.AlignHCenter
                                name: presenter.panelSymbol
                                size: Size.largeSymbol
                                weight: Font.Light
                                color: presenter.panel === PairDeviceSheetPresenter.Outcome
                                       ? SD2.positive : SD2.text2
                            }
                            Text {
                                objectName: "panelMessage"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Layout.alignment: Qt.AlignHCenter
                                Layout.maximumWidth: root.messageWidth
                                text: presenter.panelMessage
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignHCenter
                                font: SD3Type.face(SD3Type.Callout)
                                color: presenter.panel === PairDeviceSheetPresenter.Outcome
                                       ? SD2.text : SD2.text2
                            }
                        }
                    }

                    Item {
                        visible: presenter.panel === PairDeviceSheetPresenter.Busy
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.panelBoxHeight
                        SD2Spinner {
                            anchors.centerIn: parent
                            running: parent.visible
                            size: root.spinnerSize
                        }
                    }

                    // The live code: QR image, code and countdown.
                    Rectangle {
                        objectName: "qrFrame"
                        visible: presenter.panel === PairDeviceSheetPresenter.Code
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: root.qrShownSide + 2 * root.qrPadding
                        implicitHeight: root.qrShownSide + 2 * root.qrPadding
                        radius: Radius.s
                        color: SD2.codeBackground
                        PairingQRCode {
                            id: qr
                            objectName: "qrCode"
                            anchors.centerIn: parent
                            width: root.qrShownSide
                            height: root.qrShownSide
                            text: presenter.url
                            visible: valid
                            Accessible.role: Accessible.Graphic
                            Accessible.name: presenter.texts.qrAccessibleName
                        }
                    }
                    Text {
                        objectName: "qrFailed"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: presenter.panel === PairDeviceSheetPresenter.Code && !qr.valid
                        Layout.alignment: Qt.AlignHCenter
                        text: presenter.texts.qrFailed
                        textFormat: Text.PlainText
                        font: SD3Type.face(SD3Type.Callout)
                        color: SD2.text2
                    }
                    ColumnLayout {
                        id: codeLines
                        visible: presenter.panel === PairDeviceSheetPresenter.Code
                        Layout.alignment: Qt.AlignHCenter
                        spacing: Space.xxs
                        Text {
                            objectName: "codeText"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.alignment: Qt.AlignHCenter
                            text: presenter.code
                            textFormat: Text.PlainText
                            font: SD2Font.font(SD2Font.Code)
                            color: SD2.text
                        }
                        Text {
                            objectName: "expiresText"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.alignment: Qt.AlignHCenter
                            text: presenter.expiresText
                            textFormat: Text.PlainText
                            font: SD2Font.font(SD2Font.Countdown)
                            color: SD2.text2
                        }
                    }
                }
            }

            // The note: the mobile app is not out yet.
            SD2DashedCard {
                objectName: "note"
                visible: !presenter.showsApproval
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Space.s
                    SymbolIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "info.circle"
                        size: Size.smallSymbol
                        weight: Font.DemiBold
                        color: SD2.text2
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: presenter.texts.note
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: SD3Type.face(SD3Type.Caption)
                        color: SD2.text2
                    }
                }
            }

            // The approval panel, while a phone or a device waits.
            Rectangle {
                objectName: "approvalPanel"
                visible: presenter.showsApproval
                Layout.fillWidth: true
                implicitHeight: approval.implicitHeight + 2 * Space.xxl
                radius: Radius.l
                color: SD2.card
                border.width: Size.strongLine
                border.color: SD2.attention

                ColumnLayout {
                    id: approval
                    anchors.fill: parent
                    anchors.margins: Space.xxl
                    spacing: Space.xl

                    RowLayout {
                        spacing: Space.m
                        Layout.fillWidth: true
                        Rectangle {
                            implicitWidth: Size.badge
                            implicitHeight: Size.badge
                            radius: Size.badge / 2
                            color: SD2.attention
                            SymbolIcon {
                                objectName: "approvalSymbol"
                                anchors.centerIn: parent
                                name: presenter.approvalSymbol
                                size: Size.symbol
                                weight: Font.DemiBold
                                color: SD2.attentionText
                            }
                        }
                        ColumnLayout {
                            spacing: Space.hair
                            Layout.fillWidth: true
                            Text {
                                objectName: "approvalHeading"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: presenter.approvalHeading
                                textFormat: Text.PlainText
                                font: SD3Type.face(SD3Type.BodyEmphasis)
                                color: SD2.text
                            }
                            // The name the device chose, on one line, cut short when long.
                            Text {
                                objectName: "claimLine"
                                Layout.fillWidth: true
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: presenter.claimLine
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                font: SD3Type.face(SD3Type.Caption)
                                color: SD2.text2
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: verification.implicitHeight + 2 * Space.xl
                        radius: Radius.l
                        color: SD2.inset
                        ColumnLayout {
                            id: verification
                            anchors.centerIn: parent
                            width: parent.width - Space.xl
                            spacing: Space.xs
                            Text {
                                objectName: "checkMatches"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Layout.alignment: Qt.AlignHCenter
                                text: presenter.checkMatches
                                textFormat: Text.PlainText
                                font: SD3Type.face(SD3Type.FootnoteEmphasis)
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
                                text: presenter.verificationText
                                textFormat: Text.PlainText
                                font: SD2Font.font(SD2Font.Numeral)
                                color: SD2.text
                                Accessible.name: presenter.verificationAccessibleName
                            }
                        }
                    }

                    // Whom approving the device invites.
                    ColumnLayout {
                        objectName: "namedPeople"
                        visible: presenter.showsNamedPeople
                        Layout.fillWidth: true
                        spacing: Space.xs
                        Text {
                            objectName: "namedHeading"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: presenter.texts.namedHeading
                            textFormat: Text.PlainText
                            font: SD3Type.face(SD3Type.FootnoteEmphasis)
                            color: SD2.text2
                        }
                        Text {
                            objectName: "namedNobody"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            visible: presenter.namedPeople.length === 0
                            text: presenter.texts.namedNobody
                            textFormat: Text.PlainText
                            font: SD3Type.face(SD3Type.Caption)
                            color: SD2.text2
                        }
                        Repeater {
                            model: presenter.namedPeople
                            delegate: RowLayout {
                                id: person
                                required property var modelData
                                objectName: "namedPerson"
                                Layout.fillWidth: true
                                spacing: Space.s
                                Accessible.role: Accessible.StaticText
                                Accessible.name: person.modelData.spoken
                                Text {
                                    objectName: "namedEmail"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    Layout.fillWidth: true
                                    text: person.modelData.email
                                    textFormat: Text.PlainText
                                    // An address is shown whole, however long.
                                    wrapMode: Text.WrapAnywhere
                                    font: SD3Type.face(SD3Type.Caption)
                                    color: SD2.text
                                }
                                Text {
                                    objectName: "namedRole"
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    Layout.alignment: Qt.AlignTop
                                    text: person.modelData.role
                                    textFormat: Text.PlainText
                                    font: SD3Type.face(SD3Type.Footnote)
                                    color: SD2.text2
                                }
                            }
                        }
                    }

                    Text {
                        objectName: "approvalWarning"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: presenter.approvalWarning
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: SD3Type.face(SD3Type.Caption)
                        color: SD2.text2
                    }

                    RowLayout {
                        spacing: Space.s
                        Layout.fillWidth: true
                        SD2Button {
                            objectName: "refuseButton"
                            text: presenter.refuseTitle
                            kind: SD2ButtonKind.Secondary
                            onClicked: presenter.refuse()
                        }
                        Item { Layout.fillWidth: true }
                        SD2Button {
                            objectName: "approveButton"
                            text: presenter.texts.approveTitle
                            kind: SD2ButtonKind.Primary
                            enabled: presenter.approveEnabled
                            onClicked: presenter.approve()
                        }
                    }
                }
            }
        }
    }

    // Around the scrolling part while the keyboard scrolls it.
    Item {
        anchors.fill: scroller
        // Inside the sheet's edge, which would cut a ring drawn outside.
        SD3FocusRing {
            anchors.margins: Space.xxs
            shown: scroller.activeFocus
            controlRadius: Radius.s
        }
    }

    // Where the content scrolls under the actions, a hairline says so.
    Rectangle {
        objectName: "actionsDivider"
        visible: scroller.contentHeight > scroller.height
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actions.top
        anchors.bottomMargin: Space.xxl
        height: Size.line
        color: SD2.groupBorder
    }

    // The sheet's actions stay in sight however low the window is.
    RowLayout {
        id: actions
        objectName: "pairActions"
        x: Space.page
        width: root.width - 2 * Space.page
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Space.page
        SD2Button {
            objectName: "closeButton"
            text: presenter.closeTitle
            kind: SD2ButtonKind.Secondary
            onClicked: root.dismissed()
        }
        Item { Layout.fillWidth: true }
        SD2Button {
            objectName: "primaryButton"
            visible: presenter.primaryVisible
            text: presenter.primaryTitle
            kind: SD2ButtonKind.Primary
            enabled: presenter.primaryEnabled
            onClicked: presenter.mint()
        }
    }
}
