pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Steward

// Step 2: pick one movement and do it.
ColumnLayout {
    id: root
    objectName: "move.step"
    signal next()
    readonly property alias presenter: presenter

    // The list's own measures.
    readonly property real rowSidePadding: 22
    readonly property real markSize: 22
    readonly property real ringInset: Space.xxs

    spacing: Space.xxl

    MoveStepPresenter { id: presenter }

    StepTitle {
        title: presenter.text.title
        sub: presenter.text.sub
    }

    SD3Glass {
        Layout.fillWidth: true
        radius: Radius.l
        sheen: SD3Sheen.NoSheen
        // Rows reach the rounded corners.
        clipsToShape: true
        Item {
            implicitHeight: list.implicitHeight
            Column {
                id: list
                width: parent.width
                Repeater {
                    model: presenter.moves
                    Column {
                        id: moveRow
                        required property string modelData
                        required property int index
                        width: list.width
                        // A radio option to assistive technology, chosen as the step says;
                        // Space, Return and Enter choose it as a click does.
                        T.RadioButton {
                            id: row
                            objectName: "move.row." + moveRow.index
                            readonly property bool chosen: presenter.choice === moveRow.modelData
                            width: parent.width
                            height: rowContent.implicitHeight + 2 * Space.xl
                            focusPolicy: Qt.StrongFocus
                            checked: chosen
                            autoExclusive: false
                            onClicked: presenter.choose(moveRow.modelData)
                            onToggled: checked = Qt.binding(() => row.chosen)
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            Accessible.name: moveRow.modelData
                            // Qt Quick's own press action does not click a templated option.
                            Accessible.onPressAction: if (row.enabled) row.clicked()
                            SD3FocusRing {
                                // Inside the row: its neighbours touch it.
                                anchors.margins: root.ringInset
                                shown: row.visualFocus
                                controlRadius: Radius.l
                            }
                            Row {
                                id: rowContent
                                x: root.rowSidePadding
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: Space.l
                                Rectangle {
                                    width: root.markSize
                                    height: root.markSize
                                    radius: root.markSize / 2
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: row.chosen ? SD3.primary : SD3.clear
                                    border.width: Size.strongLine
                                    border.color: row.chosen ? SD3.primary : SD3.outline
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        visible: row.chosen
                                        name: "checkmark"
                                        size: Size.tinySymbol
                                        color: SD3.primaryText
                                    }
                                }
                                SD3Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: moveRow.modelData
                                    style: SD3Type.Body
                                    color: SD3.text
                                }
                            }
                        }
                        Rectangle {
                            visible: moveRow.index < presenter.moves.length - 1
                            width: parent.width
                            height: Size.line
                            color: SD3.divider
                        }
                    }
                }
            }
        }
    }

    SD3Button {
        objectName: "move.done"
        label: presenter.text.done
        kind: SD3ButtonKind.Primary
        full: true
        disabled: !presenter.doneEnabled
        onClicked: root.next()
    }
}
