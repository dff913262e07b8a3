pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// "Add an app": the apps installed for the person, by icon and name, found by typing, and
// the question before one is blocked. Up and Down move through the list from the search
// field, Return chooses; the question's "Block" is a second, deliberate press. The
// presenter reads the apps and holds every text; this view lays them out.
Item {
    id: root
    objectName: "appPickerSheet"
    property Engine engine
    // Where the apps are read from; empty reads this session's folders.
    property list<string> folders
    // Closes the sheet; the host hides it.
    signal dismissed()

    readonly property alias presenter: presenter

    // This sheet's own measures.
    readonly property real rowHeight: 56
    readonly property real iconSize: 32
    readonly property real bigIconSize: 64
    readonly property real shownRows: 6
    readonly property real listMinHeight: 2 * rowHeight

    readonly property real naturalHeight: header.implicitHeight + search.implicitHeight
                                          + shownRows * rowHeight + actions.implicitHeight
                                          + 3 * Space.xxl + 2 * Space.page
    readonly property real roomHeight: Window.height - 2 * Space.xl
    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    implicitHeight: roomHeight > 0 ? Math.min(naturalHeight, roomHeight) : naturalHeight

    Accessible.role: Accessible.Dialog
    Accessible.name: presenter.texts.heading
    Accessible.description: presenter.texts.message

    AppPickerPresenter {
        id: presenter
        engine: root.engine
        folders: root.folders
        onFinished: root.dismissed()
    }
    // The question takes the focus to "Back", and the list has it again after.
    readonly property int step: presenter.step
    onStepChanged: {
        if (step === AppPickerPresenter.Confirm)
            backButton.forceActiveFocus()
        else
            list.forceActiveFocus()
    }

    Component.onCompleted: {
        presenter.open()
        search.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Space.page
        spacing: Space.xxl

        ColumnLayout {
            id: header
            Layout.fillWidth: true
            spacing: Space.xxs
            SD3Text {
                objectName: "appPickerHeading"
                Layout.fillWidth: true
                text: presenter.texts.heading
                style: SD3Type.Heading
                color: SD3.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SD3Text {
                objectName: "appPickerMessage"
                Layout.fillWidth: true
                text: presenter.texts.message
                style: SD3Type.Callout
                color: SD3.text2
                wrapMode: Text.Wrap
            }
        }

        // ---- Choosing
        SD3TextField {
            id: search
            objectName: "appSearch"
            visible: presenter.step === AppPickerPresenter.Choose
            Layout.fillWidth: true
            placeholder: presenter.texts.searchPrompt
            text: presenter.query
            input.onTextEdited: {
                presenter.query = input.text
                list.currentIndex = 0
            }
            onSubmitted: list.chooseCurrent()
            // Down goes on to the list, at the app Return would choose.
            Keys.onDownPressed: list.forceActiveFocus()
        }

        SD3Glass {
            visible: presenter.step === AppPickerPresenter.Choose
            radius: Radius.l
            sheen: SD3Sheen.NoSheen
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: root.listMinHeight
            clipsToShape: true

            ListView {
                id: list
                objectName: "appList"
                anchors.fill: parent
                clip: true
                model: presenter.apps
                activeFocusOnTab: true
                keyNavigationWraps: false
                boundsBehavior: Flickable.StopAtBounds
                highlightMoveDuration: 0
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: presenter.texts.listName

                function chooseCurrent() { presenter.chooseRow(currentIndex) }

                Keys.onReturnPressed: chooseCurrent()
                Keys.onEnterPressed: chooseCurrent()
                Keys.onSpacePressed: chooseCurrent()
                // Typing in the list goes on with the search, and Backspace edits it; Escape
                // is the sheet's, which closes.
                Keys.onPressed: event => {
                    const what = presenter.listKey(event.key, event.text, event.modifiers)
                    if (what === AppPickerPresenter.Ignore)
                        return
                    search.forceActiveFocus()
                    if (what === AppPickerPresenter.Type) {
                        search.input.insert(search.input.cursorPosition, event.text)
                    } else if (search.input.selectedText.length > 0) {
                        search.input.remove(search.input.selectionStart, search.input.selectionEnd)
                    } else if (search.input.cursorPosition > 0) {
                        search.input.remove(search.input.cursorPosition - 1, search.input.cursorPosition)
                    }
                    presenter.query = search.input.text
                    list.currentIndex = 0
                    event.accepted = true
                }

                delegate: Item {
                    id: row
                    required property int index
                    required property string appID
                    required property string name
                    required property string icon
                    required property string genericName
                    required property bool blocked
                    readonly property bool current: ListView.isCurrentItem
                    objectName: "appRow:" + appID
                    width: ListView.view.width
                    height: root.rowHeight
                    Accessible.role: Accessible.ListItem
                    Accessible.name: blocked ? name + ", " + presenter.texts.blockedState : name
                    Accessible.selected: current
                    Accessible.focused: current && list.activeFocus

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: Space.xxs
                        radius: Radius.s
                        color: SD3.inset
                        visible: row.current
                    }
                    SD3FocusRing {
                        anchors.margins: Space.xxs
                        controlRadius: Radius.s
                        shown: row.current && list.activeFocus
                    }
                    Rectangle {
                        visible: row.index > 0
                        width: parent.width
                        height: Size.line
                        color: SD3.divider
                    }
                    TapHandler {
                        onTapped: {
                            list.currentIndex = row.index
                            list.forceActiveFocus()
                            presenter.choose(row.appID)
                        }
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Space.xxl
                        anchors.rightMargin: Space.xxl
                        spacing: Space.m
                        opacity: row.blocked ? SD3.disabledOpacity : 1

                        Item {
                            implicitWidth: root.iconSize
                            implicitHeight: root.iconSize
                            AppIcon {
                                id: rowIcon
                                anchors.fill: parent
                                source: row.icon
                            }
                            SymbolIcon {
                                anchors.centerIn: parent
                                visible: !rowIcon.found
                                name: "app.badge"
                                size: Size.discSymbol + Space.xxs
                                color: SD3.text2
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            SD3Text {
                                Layout.fillWidth: true
                                text: row.name
                                style: SD3Type.Body
                                color: SD3.text
                                elide: Text.ElideRight
                            }
                            SD3Text {
                                Layout.fillWidth: true
                                visible: row.genericName.length > 0
                                text: row.genericName
                                style: SD3Type.Caption
                                color: SD3.text2
                                elide: Text.ElideRight
                            }
                        }
                        SD3State {
                            visible: row.blocked
                            label: presenter.texts.blockedState
                            systemImage: "lock.fill"
                        }
                    }
                }
            }

            SD3Text {
                objectName: "appPickerEmpty"
                anchors.centerIn: parent
                width: parent.width - 2 * Space.xxl
                visible: presenter.emptyText.length > 0
                text: presenter.emptyText
                style: SD3Type.Callout
                color: SD3.text2
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        // ---- The question, centred in the room the list had
        Item {
            objectName: "appConfirm"
            visible: presenter.step === AppPickerPresenter.Confirm
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: Space.s

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: root.bigIconSize
                    height: root.bigIconSize
                    AppIcon {
                        id: chosenIcon
                        anchors.fill: parent
                        source: presenter.chosenIcon
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: !chosenIcon.found
                        name: "app.badge"
                        size: Size.largeSymbol
                        color: SD3.text2
                    }
                }
                SD3Text {
                    objectName: "confirmTitle"
                    width: parent.width
                    text: presenter.confirmTitle
                    style: SD3Type.Heading
                    color: SD3.text
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                SD3Text {
                    objectName: "confirmBody"
                    width: parent.width
                    text: presenter.confirmBody
                    style: SD3Type.Callout
                    color: SD3.text2
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                SD3Text {
                    objectName: "blockError"
                    width: parent.width
                    visible: presenter.error.length > 0
                    text: presenter.error
                    style: SD3Type.Caption
                    color: SD3.danger
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }

        RowLayout {
            id: actions
            Layout.fillWidth: true
            spacing: Space.s
            SD3Button {
                objectName: "cancelButton"
                visible: presenter.step === AppPickerPresenter.Choose
                label: presenter.texts.cancelTitle
                kind: SD3ButtonKind.Secondary
                onClicked: root.dismissed()
            }
            SD3Button {
                id: backButton
                objectName: "backButton"
                visible: presenter.step === AppPickerPresenter.Confirm
                label: presenter.texts.backTitle
                kind: SD3ButtonKind.Secondary
                // The list takes the focus before this button hides.
                onClicked: {
                    list.forceActiveFocus()
                    presenter.back()
                }
            }
            Item { Layout.fillWidth: true }
            SD3Button {
                objectName: "blockButton"
                visible: presenter.step === AppPickerPresenter.Confirm
                label: presenter.texts.blockTitle
                kind: SD3ButtonKind.Primary
                onClicked: presenter.block()
            }
        }
    }
}
