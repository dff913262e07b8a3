pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Steward

// One accountability mode: a radio mark, its name and summary, and a chevron
// that opens the list of what it offers. Tapping the card chooses it. The
// card is a delegate of the wizard's cards: each of these is a role.
Rectangle {
    id: root
    required property string title
    required property string summary
    required property list<string> features
    required property bool selected
    required property bool expanded
    required property string detailName
    property string name: "card"
    readonly property alias chevron: chevron
    readonly property alias head: head
    signal selectClicked()
    signal toggleDetailClicked()

    // The card's own measures.
    readonly property real radioSize: 20
    readonly property real radioDotSize: 11
    readonly property real radioTopPadding: 1
    readonly property real chevronFrame: 26
    readonly property real detailTopPadding: 11
    readonly property real featureGap: 7
    readonly property real featureMarkWidth: 14
    readonly property real featureSymbol: 10
    readonly property real selectedLine: 2
    // Choosing a card and opening its details.
    readonly property int choiceMs: 220

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight
    radius: Radius.l
    color: SD2.card
    clip: true

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        // The head row: the whole padded area chooses the card.
        // A radio option to assistive technology, selected as the wizard says.
        T.RadioButton {
            id: head
            objectName: root.name + ".head"
            Layout.fillWidth: true
            implicitHeight: headRow.implicitHeight + 2 * Space.l
            focusPolicy: Qt.StrongFocus
            checked: root.selected
            autoExclusive: false
            onClicked: root.selectClicked()
            onToggled: checked = Qt.binding(() => root.selected)
            Accessible.name: root.title + ". " + root.summary
            // Qt Quick's own press action does not click a templated option.
            Accessible.onPressAction: if (head.enabled) head.clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            SD3FocusRing {
                anchors.margins: 0
                shown: head.visualFocus
                controlRadius: Radius.m
            }

            RowLayout {
                id: headRow
                anchors.fill: parent
                anchors.margins: Space.l
                spacing: Space.m

                // The radio mark.
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: root.radioTopPadding
                    implicitWidth: root.radioSize
                    implicitHeight: root.radioSize
                    radius: root.radioSize / 2
                    color: SD3.clear
                    border.width: Size.strongLine
                    border.color: root.selected ? SD2.primary : SD2.outline
                    Behavior on border.color { ColorAnimation { duration: SD3Motion.reduceMotion ? 0 : root.choiceMs } }
                    Rectangle {
                        anchors.centerIn: parent
                        width: root.radioDotSize
                        height: root.radioDotSize
                        radius: root.radioDotSize / 2
                        color: SD2.primary
                        opacity: root.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: SD3Motion.reduceMotion ? 0 : root.choiceMs } }
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: Space.textGap
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: root.title
                        textFormat: Text.PlainText
                        font: SD3Type.face(SD3Type.LabelEmphasis)
                        color: SD2.text
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: root.summary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SD3Type.face(SD3Type.Caption)
                        color: SD2.text2
                    }
                }

                Item {
                    Layout.minimumWidth: Space.gap
                    Layout.preferredWidth: Space.gap
                }

                T.AbstractButton {
                    id: chevron
                    objectName: root.name + ".chevron"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: root.chevronFrame
                    implicitHeight: root.chevronFrame
                    focusPolicy: Qt.StrongFocus
                    onClicked: root.toggleDetailClicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Accessible.role: Accessible.Button
                    Accessible.name: root.detailName
                    Accessible.onPressAction: if (chevron.enabled) chevron.clicked()
                    SD3FocusRing {
                        anchors.margins: 0
                        shown: chevron.visualFocus
                        controlRadius: root.chevronFrame / 2
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "chevron.down"
                        size: Size.tinySymbol
                        weight: Font.DemiBold
                        color: SD2.text2
                        rotation: root.expanded ? 0 : -90
                        Behavior on rotation { NumberAnimation { duration: SD3Motion.reduceMotion ? 0 : root.choiceMs; easing.type: Easing.InOutQuad } }
                    }
                }
            }
        }

        // The detail list, only while open.
        ColumnLayout {
            id: detail
            objectName: root.name + ".detail"
            Layout.fillWidth: true
            spacing: 0
            visible: root.expanded
            opacity: root.expanded ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: SD3Motion.reduceMotion ? 0 : root.choiceMs } }

            SD2Divider {}
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Space.l
                Layout.rightMargin: Space.l
                Layout.topMargin: root.detailTopPadding
                Layout.bottomMargin: Space.l
                spacing: root.featureGap
                Repeater {
                    model: root.features
                    RowLayout {
                        id: feature
                        required property string modelData
                        spacing: Space.gap
                        Layout.fillWidth: true
                        Item {
                            implicitWidth: root.featureMarkWidth
                            implicitHeight: root.featureMarkWidth
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "checkmark"
                                size: root.featureSymbol
                                weight: Font.Bold
                                color: SD2.primary
                            }
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Layout.fillWidth: true
                            text: feature.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SD3Type.face(SD3Type.Caption)
                            color: SD2.text2
                        }
                    }
                }
            }
        }
    }

    // The border over the content.
    Rectangle {
        anchors.fill: parent
        radius: Radius.l
        color: SD3.clear
        border.width: root.selected ? root.selectedLine : Size.line
        border.color: root.selected ? SD2.primary : SD2.groupBorder
    }
}
