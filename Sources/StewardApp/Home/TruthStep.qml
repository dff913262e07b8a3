import QtQuick
import QtQuick.Layouts
import Steward

// Step 1: turn a lie over to its truth, then write a verse out by hand.
ColumnLayout {
    id: root
    objectName: "truth.step"
    signal next()
    // The verse and its field replaced the card: the host brings their end into view.
    signal reveal()
    readonly property alias presenter: presenter
    readonly property bool typing: presenter.typing
    onTypingChanged: if (typing) reveal()

    spacing: presenter.typing ? 16 : 18

    TruthStepPresenter { id: presenter }

    // ---- the card
    StepTitle {
        visible: !presenter.typing
        title: presenter.text.cardTitle
        sub: presenter.text.cardSub
    }

    Item {
        id: card
        objectName: "truth.card"
        // "Another lie" shows the next card at once, without turning it.
        property bool instant: false
        visible: !presenter.typing
        Layout.fillWidth: true
        Layout.preferredHeight: 200
        Accessible.role: Accessible.Button
        Accessible.name: presenter.cardAccessibleName
        Accessible.onPressAction: presenter.flip()

        TapHandler { onTapped: presenter.flip() }

        SD3Glass {
            id: lieFace
            anchors.fill: parent
            radius: 26
            sheen: SD3Sheen.TopLeft
            opacity: presenter.flipped ? 0 : 1
            transform: Rotation {
                origin.x: card.width / 2
                origin.y: card.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: presenter.flipped ? 90 : 0
                Behavior on angle { enabled: !card.instant; NumberAnimation { duration: 420; easing: SD3Motion.easeInOut } }
            }
            Behavior on opacity { enabled: !card.instant; NumberAnimation { duration: 420; easing: SD3Motion.easeInOut } }
            Item {
                Face {
                    label: presenter.text.lieLabel
                    body: presenter.lie
                    truth: false
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 26
            color: SD3.primary
            opacity: presenter.flipped ? 1 : 0
            transform: Rotation {
                origin.x: card.width / 2
                origin.y: card.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: presenter.flipped ? 0 : -90
                Behavior on angle { enabled: !card.instant; NumberAnimation { duration: 420; easing: SD3Motion.easeInOut } }
            }
            Behavior on opacity { enabled: !card.instant; NumberAnimation { duration: 420; easing: SD3Motion.easeInOut } }
            Face {
                label: presenter.text.truthLabel
                body: presenter.truth
                truth: true
            }
        }
    }

    component Face: ColumnLayout {
        property string label
        property string body
        property bool truth
        anchors.fill: parent
        anchors.margins: 28
        spacing: 10
        Item { Layout.fillHeight: true }
        SD3Text {
            text: parent.label
            style: SD3Type.CaptionStrong
            color: parent.truth ? SD3.primaryText : SD3.text2
        }
        SD3Text {
            Layout.fillWidth: true
            text: parent.body
            style: SD3Type.Heading
            color: parent.truth ? SD3.primaryText : SD3.text
            wrapMode: Text.Wrap
        }
        Item { Layout.fillHeight: true }
    }

    RowLayout {
        visible: !presenter.typing
        Layout.fillWidth: true
        spacing: 10
        SD3Button {
            objectName: "truth.another"
            label: presenter.text.another
            kind: SD3ButtonKind.Secondary
            full: true
            Layout.preferredWidth: 1
            onClicked: {
                card.instant = true
                presenter.anotherLie()
                card.instant = false
            }
        }
        SD3Button {
            objectName: "truth.next"
            label: presenter.text.next
            kind: SD3ButtonKind.Primary
            full: true
            Layout.preferredWidth: 1
            disabled: !presenter.flipped
            onClicked: presenter.startTyping()
        }
    }

    // ---- typing the verse
    StepTitle {
        visible: presenter.typing
        title: presenter.text.typeTitle
        sub: presenter.text.typeSub
    }

    SD3Glass {
        visible: presenter.typing
        Layout.fillWidth: true
        radius: 26
        sheen: SD3Sheen.TopLeft
        Item {
            implicitHeight: verse.implicitHeight + 44
            ColumnLayout {
                id: verse
                anchors.fill: parent
                anchors.margins: 22
                spacing: 8
                SD3Text {
                    objectName: "truth.verse"
                    Layout.fillWidth: true
                    text: presenter.verseText
                    style: SD3Type.Body
                    color: SD3.text
                    lineHeight: font.pixelSize + 5
                    lineHeightMode: Text.FixedHeight
                    wrapMode: Text.Wrap
                }
                SD3Text {
                    Layout.fillWidth: true
                    text: presenter.verseReference
                    style: SD3Type.Caption
                    color: SD3.text2
                }
            }
        }
    }

    WellEditor {
        objectName: "truth.editor"
        visible: presenter.typing
        placeholder: presenter.text.placeholder
        minHeight: 90
        highlight: presenter.written
        onTextChanged: presenter.typed = text
    }

    Item {
        objectName: "truth.progress"
        visible: presenter.typing
        Layout.fillWidth: true
        Layout.preferredHeight: 4
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: SD3.inset
        }
        Rectangle {
            height: parent.height
            radius: 2
            color: SD3.primary
            width: parent.width * presenter.progress
            Behavior on width { NumberAnimation { duration: 200; easing: SD3Motion.easeOut } }
        }
    }

    SD3Text {
        visible: presenter.typing && presenter.written
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: presenter.text.written
        style: SD3Type.Callout
        color: SD3.text2
    }

    SD3Button {
        objectName: "truth.continue"
        visible: presenter.typing
        label: presenter.text.continueLabel
        kind: SD3ButtonKind.Primary
        full: true
        disabled: !presenter.written
        onClicked: root.next()
    }

    SD3Button {
        objectName: "truth.skip"
        visible: presenter.typing && !presenter.written
        label: presenter.text.skip
        kind: SD3ButtonKind.Text
        small: true
        full: true
        onClicked: root.next()
    }
}
