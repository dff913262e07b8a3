pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// Step 0: name the feeling, then four slow breaths.
ColumnLayout {
    id: root
    objectName: "name.step"
    property HomePresenter home
    // What the person writes, for the crisis test.
    signal words(string text)
    signal next()
    // The guide opened below the feelings: the host brings it into view.
    signal reveal()
    readonly property alias presenter: presenter
    readonly property real ownWordsHeight: 44
    readonly property bool breathing: presenter.breathing
    onBreathingChanged: if (breathing) reveal()

    spacing: Space.xxl

    NameAndBreathePresenter {
        id: presenter
        onWords: (text) => root.words(text)
    }

    StepTitle {
        title: presenter.text.title
        sub: presenter.text.sub
    }

    FlowBox {
        objectName: "name.chips"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        spacing: Space.gap
        Repeater {
            model: presenter.chips
            Chip {
                id: chip
                required property string modelData
                objectName: "name.chip." + chip.modelData
                label: chip.modelData
                on: presenter.feeling === chip.modelData
                onClicked: presenter.choose(chip.modelData)
            }
        }
    }

    WellEditor {
        objectName: "name.own"
        visible: presenter.ownVisible
        placeholder: presenter.text.placeholder
        minHeight: root.ownWordsHeight
        onTextChanged: presenter.own = text
    }

    // The guide, made afresh for each breathing, spanning the step so it centres on it. The
    // holder stays in the layout throughout: a layout skips an item it is handed before the
    // item has a size, and a guide made by the Repeater has none yet.
    Item {
        visible: presenter.breathing
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
        Repeater {
            model: presenter.breathing ? 1 : 0
            BreatheGuide {
                width: parent ? parent.width : 0
                home: root.home
                onDone: root.next()
            }
        }
    }

    SD3Button {
        objectName: "name.next"
        visible: !presenter.breathing
        label: presenter.text.next
        kind: SD3ButtonKind.Primary
        full: true
        disabled: !presenter.nextEnabled
        onClicked: presenter.startBreathing()
    }
}
