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

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight
    radius: 26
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
            implicitHeight: headRow.implicitHeight + 28
            focusPolicy: Qt.StrongFocus
            checked: root.selected
            autoExclusive: false
            onClicked: root.selectClicked()
            onToggled: checked = Qt.binding(() => root.selected)
            Accessible.name: root.title + ". " + root.summary
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            SD3FocusRing {
                anchors.margins: 0
                shown: head.visualFocus
                controlRadius: 16
            }

            RowLayout {
                id: headRow
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12

                // The radio mark.
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: "transparent"
                    border.width: 1.5
                    border.color: root.selected ? SD2.primary : SD2.outline
                    Behavior on border.color { ColorAnimation { duration: SD3Motion.reduceMotion ? 0 : 220 } }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 11
                        height: 11
                        radius: 5.5
                        color: SD2.primary
                        opacity: root.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: SD3Motion.reduceMotion ? 0 : 220 } }
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        text: root.title
                        textFormat: Text.PlainText
                        font: SD2Font.body(16, SD2Font.Semibold)
                        color: SD2.text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.summary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: SD2Font.body(14, SD2Font.Regular)
                        color: SD2.text2
                    }
                }

                Item {
                    Layout.minimumWidth: 8
                    Layout.preferredWidth: 8
                }

                T.AbstractButton {
                    id: chevron
                    objectName: root.name + ".chevron"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 26
                    implicitHeight: 26
                    focusPolicy: Qt.StrongFocus
                    onClicked: root.toggleDetailClicked()
                    Accessible.role: Accessible.Button
                    Accessible.name: root.detailName
                    SymbolIcon {
                        anchors.centerIn: parent
                        name: "chevron.down"
                        size: 11
                        weight: Font.DemiBold
                        color: SD2.text2
                        rotation: root.expanded ? 0 : -90
                        Behavior on rotation { NumberAnimation { duration: SD3Motion.reduceMotion ? 0 : 220; easing.type: Easing.InOutQuad } }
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
            Behavior on opacity { NumberAnimation { duration: SD3Motion.reduceMotion ? 0 : 220 } }

            SD2Divider {}
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 11
                Layout.bottomMargin: 14
                spacing: 7
                Repeater {
                    model: root.features
                    RowLayout {
                        id: feature
                        required property string modelData
                        spacing: 8
                        Layout.fillWidth: true
                        Item {
                            implicitWidth: 14
                            implicitHeight: 14
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: "checkmark"
                                size: 10
                                weight: Font.Bold
                                color: SD2.primary
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: feature.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: SD2Font.body(14, SD2Font.Regular)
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
        radius: 26
        color: "transparent"
        border.width: root.selected ? 2 : 1
        border.color: root.selected ? SD2.primary : Qt.rgba(1, 1, 1, 0.1125)
    }
}
