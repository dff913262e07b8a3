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

    // The step's own measures.
    readonly property real cardHeight: 200
    readonly property real perspective: 0.6
    readonly property int flipMs: 420
    readonly property real verseCardPadding: 22
    readonly property real verseLineSpacing: 5
    readonly property real typingHeight: 90
    readonly property real progressHeight: 4
    readonly property int progressMs: 200

    spacing: presenter.typing ? Space.xl : Space.xxl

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
        // How far the card has turned, 0 (the lie) to 1 (the truth).
        property real turn: presenter.flipped ? 1 : 0
        Behavior on turn { enabled: !card.instant; NumberAnimation { duration: root.flipMs; easing: SD3Motion.easeInOut } }
        visible: !presenter.typing
        Layout.fillWidth: true
        Layout.preferredHeight: root.cardHeight
        Accessible.role: Accessible.Button
        Accessible.name: presenter.cardAccessibleName
        Accessible.onPressAction: presenter.flip()

        TapHandler { onTapped: presenter.flip() }
        // A control like the others: a Tab stop, turned by Space, Return and Enter.
        KeyActivation {
            control: card
            onActivated: presenter.flip()
        }
        SD3FocusRing {
            z: 1
            shown: card.activeFocus
            controlRadius: Radius.l
        }

        // A face turned by `degrees` about the card's vertical centre line, seen in
        // perspective from 1 / 0.6 of the card's longer side away, and drawn smaller by
        // as much as its nearer edge grows, so no part of it leaves the card's box.
        function turned(degrees) {
            const a = degrees * Math.PI / 180
            const sin = Math.sin(a)
            const cx = width / 2
            const cy = height / 2
            const p = sin * root.perspective / Math.max(1, width, height)
            const fit = 1 - Math.abs(sin) * root.perspective * cx / Math.max(1, width, height)
            const ax = cx * p + fit * Math.cos(a)
            return Qt.matrix4x4(ax, 0, 0, cx - ax * cx,
                                cy * p, fit, 0, cy * (1 - fit) - cy * p * cx,
                                0, 0, 0, 0,
                                p, 0, 0, 1 - p * cx)
        }

        SD3Glass {
            objectName: "truth.lieFace"
            anchors.fill: parent
            radius: Radius.l
            sheen: SD3Sheen.TopLeft
            opacity: 1 - card.turn
            transform: Matrix4x4 { matrix: card.turned(90 * card.turn) }
            Item {
                Face {
                    label: presenter.text.lieLabel
                    body: presenter.lie
                    truth: false
                }
            }
        }
        Rectangle {
            objectName: "truth.truthFace"
            anchors.fill: parent
            radius: Radius.l
            color: SD3.primary
            opacity: card.turn
            transform: Matrix4x4 { matrix: card.turned(-90 * (1 - card.turn)) }
            Face {
                label: presenter.text.truthLabel
                body: presenter.truth
                truth: true
            }
        }
    }

    component Face: ColumnLayout {
        id: face
        property string label
        property string body
        property bool truth
        readonly property real inset: 28
        anchors.fill: parent
        anchors.margins: face.inset
        spacing: Space.s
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
        spacing: Space.s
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
        radius: Radius.l
        sheen: SD3Sheen.TopLeft
        Item {
            implicitHeight: verse.implicitHeight + 2 * root.verseCardPadding
            ColumnLayout {
                id: verse
                anchors.fill: parent
                anchors.margins: root.verseCardPadding
                spacing: Space.gap
                SD3Text {
                    objectName: "truth.verse"
                    Layout.fillWidth: true
                    text: presenter.verseText
                    style: SD3Type.Body
                    color: SD3.text
                    lineHeight: font.pixelSize + root.verseLineSpacing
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
        minHeight: root.typingHeight
        highlight: presenter.written
        onTextChanged: presenter.typed = text
    }

    Item {
        objectName: "truth.progress"
        visible: presenter.typing
        Layout.fillWidth: true
        Layout.preferredHeight: root.progressHeight
        Rectangle {
            anchors.fill: parent
            radius: root.progressHeight / 2
            color: SD3.inset
        }
        Rectangle {
            height: parent.height
            radius: root.progressHeight / 2
            color: SD3.primary
            width: parent.width * presenter.progress
            Behavior on width { NumberAnimation { duration: root.progressMs; easing: SD3Motion.easeOut } }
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
