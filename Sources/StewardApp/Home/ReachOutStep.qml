pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// Step 3: reach one person, then say how strong the urge is now.
ColumnLayout {
    id: root
    objectName: "reach.step"
    property HomePresenter home
    signal words(string text)
    signal finish()
    signal again()
    // The rating opened below the message: the host brings it into view.
    signal reveal()
    readonly property alias presenter: presenter
    readonly property bool reached: presenter.hasReached
    onReachedChanged: if (reached) reveal()

    // The step's own measures.
    readonly property real messageHeight: 60
    readonly property real ratingSize: 52
    readonly property real pressedScale: 0.98

    spacing: Space.xl

    ReachOutPresenter {
        id: presenter
        home: root.home
        onWords: (text) => root.words(text)
    }

    StepTitle {
        title: presenter.text.title
        sub: presenter.text.sub
    }

    WellEditor {
        objectName: "reach.editor"
        placeholder: presenter.text.placeholder
        minHeight: root.messageHeight
        Component.onCompleted: text = presenter.message
        onTextChanged: presenter.message = text
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: Space.s
        SD3Button {
            objectName: "reach.send"
            visible: presenter.canMessageCircle
            label: presenter.sendTitle
            systemImage: "person.2"
            kind: SD3ButtonKind.Primary
            full: true
            Layout.preferredWidth: 1
            disabled: !presenter.sendEnabled
            onClicked: presenter.send()
        }
        SD3Button {
            objectName: "reach.copy"
            label: presenter.text.copy
            systemImage: "doc.on.doc"
            kind: presenter.copyPrimary ? SD3ButtonKind.Primary : SD3ButtonKind.Secondary
            full: true
            Layout.preferredWidth: 1
            onClicked: {
                Clipboard.setText(presenter.message)
                presenter.copied()
            }
        }
    }

    SD3Text {
        objectName: "reach.failed"
        visible: presenter.failed
        Layout.fillWidth: true
        text: presenter.text.failed
        style: SD3Type.Caption
        color: SD3.attention
        wrapMode: Text.Wrap
    }

    SD3Text {
        objectName: "reach.reached"
        visible: presenter.hasReached
        announced: true
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: presenter.reached
        style: SD3Type.Callout
        color: SD3.text2
    }
    SD3Button {
        objectName: "reach.hold"
        visible: !presenter.hasReached
        label: presenter.text.hold
        kind: SD3ButtonKind.Text
        small: true
        full: true
        onClicked: presenter.holdAlone()
    }

    SD3Glass {
        objectName: "reach.rating"
        visible: presenter.hasReached
        Layout.fillWidth: true
        radius: Radius.l
        sheen: SD3Sheen.TopLeft
        Item {
            implicitHeight: rating.implicitHeight + 2 * Space.card
            ColumnLayout {
                id: rating
                anchors.fill: parent
                anchors.margins: Space.card
                spacing: Space.l
                SD3Text {
                    text: presenter.text.ratingTitle
                    style: SD3Type.BodyStrong
                    color: SD3.text
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: 5
                        RowLayout {
                            id: cell
                            required property int index
                            readonly property int value: index + 1
                            readonly property bool selected: presenter.rating === value
                            spacing: 0
                            Layout.fillWidth: index < 4
                            Item {
                                objectName: "reach.rate." + cell.value
                                implicitWidth: root.ratingSize
                                implicitHeight: root.ratingSize
                                Accessible.role: Accessible.Button
                                Accessible.name: cell.value + " of 5"
                                Accessible.selected: cell.selected
                                Accessible.onPressAction: presenter.rate(cell.value)
                                SD3PressStyle {
                                    anchors.fill: parent
                                    pressScale: root.pressedScale
                                    focusRadius: root.ratingSize / 2
                                    onActivated: presenter.rate(cell.value)
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: root.ratingSize / 2
                                        color: cell.selected ? SD3.primary : SD3.inset
                                    }
                                    SD3Text {
                                        anchors.centerIn: parent
                                        text: cell.value
                                        style: SD3Type.BodyStrong
                                        color: cell.selected ? SD3.primaryText : SD3.text
                                    }
                                }
                            }
                            Item { visible: cell.index < 4; Layout.fillWidth: true }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    SD3Text { text: presenter.text.quiet; style: SD3Type.Caption; color: SD3.text2 }
                    Item { Layout.fillWidth: true }
                    SD3Text { text: presenter.text.stillStrong; style: SD3Type.Caption; color: SD3.text2 }
                }
                SD3Text {
                    objectName: "reach.strongLine"
                    visible: presenter.strong
                    Layout.fillWidth: true
                    text: presenter.text.strongLine
                    style: SD3Type.Callout
                    color: SD3.text2
                    wrapMode: Text.Wrap
                }
                SD3Button {
                    objectName: "reach.through"
                    visible: presenter.rating > 0
                    label: presenter.text.through
                    kind: presenter.strong ? SD3ButtonKind.Secondary : SD3ButtonKind.Primary
                    full: true
                    onClicked: root.finish()
                }
                SD3Button {
                    objectName: "reach.again"
                    visible: presenter.rating > 0
                    label: presenter.text.again
                    kind: presenter.strong ? SD3ButtonKind.Primary : SD3ButtonKind.Secondary
                    full: true
                    onClicked: root.again()
                }
            }
        }
    }
}
