pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Steward

// What protection changes on this machine, what is shared, the legal pages
// and the agreement box. "Agree and continue" stores the version of the
// terms, then runs `agree`; "Back" runs `back` and stores nothing.
ColumnLayout {
    id: root
    signal back()
    signal agree()
    readonly property alias presenter: presenter

    // The page's own measures.
    readonly property real headingPadding: 8
    readonly property real headingSpacing: 8
    readonly property real subtitleWidth: 480
    readonly property real columnWidth: 560
    readonly property real cardPadding: Space.xxxl
    readonly property real symbolColumnWidth: 22
    readonly property real symbolBoxHeight: 20
    readonly property real agreeHeight: 28
    readonly property real agreeFocusRadius: 6

    spacing: 0

    TermsStepPresenter { id: presenter }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: root.headingPadding
        Layout.fillWidth: true
        Layout.maximumWidth: root.subtitleWidth
        spacing: root.headingSpacing
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: presenter.texts.title
            textFormat: Text.PlainText
            font: SD2Font.font(SD2Font.LargeTitle)
            color: SD2.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: presenter.texts.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: SD3Type.face(SD3Type.Callout)
            color: SD2.text2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ScrollView {
        id: scroll
        objectName: "terms.scroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.topMargin: Space.xl
        Layout.bottomMargin: Space.xl
        contentWidth: availableWidth
        FocusInView.enabled: true
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            width: scroll.availableWidth
            implicitHeight: card.height

            Rectangle {
                id: card
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(root.columnWidth, parent.width)
                height: cardColumn.implicitHeight + 2 * root.cardPadding
                radius: Radius.l
                color: SD2.card

                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: root.cardPadding
                    spacing: Space.m

                    Repeater {
                        model: presenter.changes
                        RowLayout {
                            id: change
                            required property string symbol
                            required property string sentence
                            Layout.fillWidth: true
                            spacing: Space.m
                            Item {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: root.symbolColumnWidth
                                implicitHeight: root.symbolBoxHeight
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    name: change.symbol
                                    size: Size.smallSymbol
                                    weight: Font.DemiBold
                                    color: SD2.primary
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: change.sentence
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: SD3Type.face(SD3Type.Callout)
                                color: SD2.text
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }

                    SD2Divider {
                        Layout.topMargin: Space.xxs
                        Layout.bottomMargin: Space.xxs
                    }

                    Repeater {
                        model: [presenter.texts.sharedNote, presenter.texts.removalNote]
                        Text {
                            id: noteText
                            required property string modelData
                            Layout.fillWidth: true
                            text: noteText.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SD3Type.face(SD3Type.Caption)
                            color: SD2.text2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: Space.hair
                        spacing: Space.xl
                        SD2Button {
                            objectName: "terms.termsLink"
                            text: presenter.texts.termsTitle
                            kind: SD2ButtonKind.Plain
                            small: true
                            onClicked: if (presenter.termsUrl.length > 0) Qt.openUrlExternally(presenter.termsUrl)
                        }
                        SD2Button {
                            objectName: "terms.privacyLink"
                            text: presenter.texts.privacyTitle
                            kind: SD2ButtonKind.Plain
                            small: true
                            onClicked: if (presenter.privacyUrl.length > 0) Qt.openUrlExternally(presenter.privacyUrl)
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: Radius.l
                    color: SD3.clear
                    border.width: Size.line
                    border.color: SD2.groupBorder
                }
            }
        }
    }

    // The agreement box: the whole row is one button.
    // A check box to assistive technology, checked as the presenter says.
    T.CheckBox {
        id: box
        objectName: "terms.agree"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: boxRow.implicitWidth
        implicitHeight: Math.max(boxRow.implicitHeight, root.agreeHeight)
        focusPolicy: Qt.StrongFocus
        checked: presenter.agreed
        nextCheckState: () => checkState
        onClicked: presenter.toggle()
        Accessible.name: presenter.texts.agreement
        // Qt Quick's own actions do not click a templated box.
        Accessible.onPressAction: if (box.enabled) box.clicked()
        Accessible.onToggleAction: if (box.enabled) box.clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        SD3FocusRing {
            shown: box.visualFocus
            controlRadius: root.agreeFocusRadius
        }

        RowLayout {
            id: boxRow
            anchors.fill: parent
            spacing: Space.s
            SymbolIcon {
                objectName: "terms.agreeSymbol"
                name: presenter.agreed ? "checkmark.square.fill" : "square"
                size: Size.symbol
                color: presenter.agreed ? SD2.primary : SD2.text2
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: presenter.texts.agreement
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Callout)
                color: SD2.text
            }
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: root.columnWidth
        Layout.topMargin: Space.l
        spacing: Space.m
        Item {
            Layout.fillWidth: true
            implicitHeight: backButton.implicitHeight
            SD2Button {
                id: backButton
                objectName: "terms.back"
                anchors.centerIn: parent
                text: presenter.texts.backTitle
                kind: SD2ButtonKind.Secondary
                onClicked: root.back()
            }
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: agreeButton.implicitHeight
            SD2Button {
                id: agreeButton
                objectName: "terms.continue"
                anchors.centerIn: parent
                text: presenter.texts.agreeTitle
                kind: SD2ButtonKind.Primary
                enabled: presenter.agreed
                opacity: enabled ? (down ? SD2.pressedOpacity : 1) : SD2.disabledOpacity
                onClicked: if (presenter.agree()) root.agree()
            }
        }
    }
}
