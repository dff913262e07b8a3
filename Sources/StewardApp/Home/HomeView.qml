import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Steward

// The first section of the main window: the greeting, the status card, "I
// need a moment" and the Devices, Blocked and circle cards; while the
// exercise runs it takes the cards' place and the status card shows its
// progress. Everything shown and done comes from the presenter.
Item {
    id: root
    objectName: "home.section"
    property Engine engine
    property AccountStore accounts
    property CircleStore circle
    signal openDevices()
    signal openCircle()
    signal invite()
    // The host marks the exercise as running and keeps the tone (-1: none).
    signal cycleChange(bool active, int tone)

    readonly property alias presenter: presenter
    readonly property alias scroller: scroller
    readonly property Item cycleFlow: flowLoader.item as Item

    // The section's own measures.
    readonly property real columnWidth: 720
    readonly property real columnSide: 36
    readonly property real columnTop: 30
    readonly property real columnBottom: 40
    readonly property real cardSpacing: Space.xxxl
    readonly property real markSize: 150
    readonly property real statusPressScale: 0.99
    readonly property real titleTopPadding: 30
    readonly property real detailChevronRoom: 24
    readonly property real closeSize: 40
    readonly property real closeInset: Space.xxxl
    readonly property real closePressScale: 0.94
    // Bringing the top of the section into view.
    readonly property int scrollMs: 350

    HomePresenter {
        id: presenter
        engine: root.engine
        accounts: root.accounts
        circle: root.circle
        reduceMotion: SD3Motion.reduceMotion
        onCycleChanged: (active, tone) => root.cycleChange(active, tone)
        onScrollToTop: (animated) => {
            root.followEnd = false
            scrollAnimation.stop()
            if (animated) {
                scrollAnimation.to = 0
                scrollAnimation.start()
            } else {
                scroller.contentY = 0
            }
        }
    }
    Component.onCompleted: presenter.appeared()
    Component.onDestruction: presenter.disappeared()

    NumberAnimation {
        id: scrollAnimation
        target: scroller
        property: "contentY"
        duration: root.scrollMs
        easing: SD3Motion.easeOut
    }

    // While set, the scroll view keeps the end of the exercise in view as it grows; a new
    // step, or the person scrolling, ends it.
    property bool followEnd: false
    function revealEnd() {
        followEnd = true
        scrollToEnd()
    }
    function scrollToEnd() {
        const end = Math.max(0, scroller.contentHeight - scroller.height)
        if (scroller.contentY >= end || (scrollAnimation.running && scrollAnimation.to === end))
            return
        scrollAnimation.stop()
        scrollAnimation.to = end
        scrollAnimation.start()
    }

    // Closing or finishing the exercise takes away the control that had the focus: it
    // goes to "I need a moment", which opened it, once Home is back.
    FocusKeeper {
        area: root
        target: startCycle
        ready: !presenter.inCycle && !presenter.busy
    }

    Shortcut {
        sequence: "Escape"
        enabled: presenter.inCycle && !presenter.busy
        onActivated: presenter.leaveCycle()
    }

    Flickable {
        id: scroller
        objectName: "home.scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + root.columnTop + root.columnBottom
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        FocusInView.enabled: true
        ScrollBar.vertical: ScrollBar {}
        onContentHeightChanged: if (root.followEnd) root.scrollToEnd()
        onMovementStarted: root.followEnd = false

        ColumnLayout {
            id: column
            // While the exercise runs, the column stays clear of its close button, which
            // floats over the scroll view: no step's heading scrolls under it.
            readonly property real side: presenter.inCycle
                                         ? Math.max(root.columnSide, root.closeInset + root.closeSize + Space.m)
                                         : root.columnSide
            width: Math.min(root.columnWidth, scroller.width - 2 * side)
            x: (scroller.width - width) / 2
            y: root.columnTop
            spacing: root.cardSpacing
            enabled: !presenter.busy

            SD3Appear {
                index: 0
                Layout.fillWidth: true
                SD3Text {
                    objectName: "home.greeting"
                    text: presenter.greeting
                    style: SD3Type.Callout
                    color: SD3.text2
                    opacity: presenter.homeShown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: presenter.homeShown ? presenter.homeFadeIn : presenter.homeFadeOut } }
                }
            }

            SD3Appear {
                index: 1
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 0
                    Item {
                        id: statusCard
                        objectName: "home.statusCard"
                        Layout.fillWidth: true
                        implicitHeight: statusFace.implicitHeight + 2 * Space.xl
                        readonly property bool active: !presenter.inCycle && presenter.live
                        Accessible.role: Accessible.Button
                        Accessible.name: presenter.statusAccessibleName
                        Accessible.onPressAction: if (active) root.openDevices()

                        SD3PressStyle {
                            anchors.fill: parent
                            pressScale: root.statusPressScale
                            active: statusCard.active
                            onActivated: root.openDevices()

                            ColumnLayout {
                                id: statusFace
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: Space.xl
                                width: parent.width
                                spacing: 0
                                Item {
                                    Layout.alignment: Qt.AlignHCenter
                                    implicitWidth: root.markSize
                                    implicitHeight: root.markSize
                                    SD3ProgressMark {
                                        objectName: "home.progressMark"
                                        anchors.centerIn: parent
                                        size: root.markSize
                                        done: presenter.progressDone
                                        stamped: presenter.stamped
                                        opacity: presenter.progressShown ? 1 : 0
                                        Behavior on opacity {
                                            SequentialAnimation {
                                                PauseAnimation { duration: presenter.markDelay }
                                                NumberAnimation { duration: presenter.markChange; easing: SD3Motion.easeInOut }
                                            }
                                        }
                                    }
                                    StewardMarkView {
                                        objectName: "home.mark"
                                        anchors.centerIn: parent
                                        size: root.markSize
                                        state: presenter.protectionState
                                        opacity: presenter.progressShown ? 0 : 1
                                        Behavior on opacity {
                                            SequentialAnimation {
                                                PauseAnimation { duration: presenter.markDelay }
                                                NumberAnimation { duration: presenter.markChange; easing: SD3Motion.easeInOut }
                                            }
                                        }
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    readonly property bool shown: presenter.inCycle ? presenter.flowShown : presenter.homeShown
                                    opacity: shown ? 1 : 0
                                    Behavior on opacity { NumberAnimation { duration: presenter.homeFadeOut } }
                                    Text {
                                        objectName: "home.title"
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        Layout.fillWidth: true
                                        Layout.topMargin: root.titleTopPadding
                                        horizontalAlignment: Text.AlignHCenter
                                        wrapMode: Text.Wrap
                                        text: presenter.title
                                        textFormat: Text.PlainText
                                        font: SD3Type.font(SD3Type.Display)
                                        color: SD3.text
                                    }
                                    RowLayout {
                                        Layout.fillWidth: false
                                        Layout.alignment: Qt.AlignHCenter
                                        Layout.topMargin: Space.gap
                                        Layout.maximumWidth: statusFace.width
                                        spacing: Space.xs
                                        SD3Text {
                                            objectName: "home.detail"
                                            Layout.maximumWidth: statusFace.width - root.detailChevronRoom
                                            horizontalAlignment: Text.AlignHCenter
                                            wrapMode: Text.Wrap
                                            text: presenter.detail
                                            style: SD3Type.Callout
                                            color: SD3.text2
                                        }
                                        SymbolIcon {
                                            visible: !presenter.inCycle
                                            name: "chevron.right"
                                            size: Size.captionSymbol
                                            color: SD3.text2
                                        }
                                    }
                                }
                            }
                        }
                    }
                    SD3Button {
                        objectName: "home.statusButton"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: Space.xxs
                        visible: presenter.statusButtonVisible
                        label: presenter.statusButtonTitle
                        kind: presenter.statusButtonPrimary ? SD3ButtonKind.Primary : SD3ButtonKind.Secondary
                        small: true
                        disabled: !presenter.statusButtonEnabled
                        onClicked: presenter.pressStatusButton()
                    }
                }
            }

            Loader {
                id: flowLoader
                objectName: "home.flow"
                Layout.fillWidth: true
                Layout.preferredHeight: root.cycleFlow ? root.cycleFlow.implicitHeight : 0
                active: presenter.inCycle
                visible: active
                opacity: presenter.flowShown ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: presenter.flowShown ? presenter.flowFadeIn : presenter.flowFadeOut } }
                // Made by the Loader, which in Qt 6.4 cannot make bound components.
                // qmllint disable unqualified
                sourceComponent: CycleFlow {
                    home: root.presenter
                    onReveal: root.revealEnd()
                }
                // qmllint enable unqualified
            }

            Leaving {
                home: presenter
                index: 0
                visible: !presenter.inCycle
                SD3Appear {
                    index: 2
                    width: parent.width
                    SD3BigButton {
                        id: startCycle
                        objectName: "home.startCycle"
                        systemImage: "sparkles"
                        title: "I need a moment"
                        sub: "A short guided reset when an urge hits"
                        tone: GlowTone.Protected
                        onClicked: presenter.startCycle()
                    }
                }
            }

            Leaving {
                home: presenter
                index: 1
                visible: !presenter.inCycle
                SD3Appear {
                    index: 3
                    width: parent.width
                    RowLayout {
                        spacing: Space.xl
                        SD3StatCard {
                            objectName: "home.devices"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: presenter.texts.devices
                            value: presenter.devicesValue
                            note: presenter.devicesNote
                            clickable: true
                            onActivated: root.openDevices()
                        }
                        SD3StatCard {
                            objectName: "home.blocked"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: presenter.texts.blocked
                            value: presenter.blockedValue
                            note: presenter.blockedNote
                        }
                    }
                }
            }

            Leaving {
                home: presenter
                index: 2
                visible: !presenter.inCycle
                SD3Appear {
                    index: 4
                    width: parent.width
                    SD3Card {
                        objectName: "home.circle"
                        title: presenter.texts.circleTitle
                        sub: presenter.members.count > 0 ? "" : presenter.texts.circleInvite
                        clickable: true
                        onActivated: {
                            if (presenter.members.count > 0) {
                                root.openCircle()
                            } else {
                                root.invite()
                            }
                        }
                        Row {
                            visible: presenter.members.count > 0
                            spacing: Space.s
                            Repeater {
                                model: presenter.members
                                SD3Avatar {
                                    required initials
                                    required photo
                                    required pending
                                    size: Size.avatar
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The close button, over the scroll view's top-left corner.
    Item {
        id: closeButton
        objectName: "home.close"
        x: root.closeInset
        y: Space.xl
        width: root.closeSize
        height: root.closeSize
        opacity: presenter.flowShown ? 1 : 0
        enabled: presenter.inCycle && !presenter.busy
        Behavior on opacity { NumberAnimation { duration: presenter.flowShown ? presenter.flowFadeIn : presenter.flowFadeOut } }
        Accessible.role: Accessible.Button
        Accessible.name: "Close and go back to Home"
        Accessible.ignored: !presenter.inCycle
        Accessible.onPressAction: presenter.leaveCycle()
        SD3PressStyle {
            anchors.fill: parent
            pressScale: root.closePressScale
            active: closeButton.enabled
            focusRadius: root.closeSize / 2
            onActivated: presenter.leaveCycle()
            Rectangle {
                anchors.fill: parent
                radius: root.closeSize / 2
                color: SD3.inset
                border.width: Size.line
                border.color: SD3.ring
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: "xmark"
                size: Size.discSymbol
                color: SD3.text
            }
        }
    }

    // The home cards fade, and unless motion is reduced slide down, as the
    // exercise takes their place.
    component Leaving: Item {
        id: leaving
        required property HomePresenter home
        property int index
        default property alias content: holder.data
        // How far each card slides: the first the least.
        readonly property real drop: 28
        readonly property real dropStep: 6
        Layout.fillWidth: true
        implicitHeight: holder.childrenRect.height
        opacity: home.homeShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: leaving.home.homeShown ? leaving.home.homeFadeIn : leaving.home.homeFadeOut } }
        Item {
            id: holder
            width: parent.width
            y: leaving.home.homeShown || leaving.home.reduceMotion ? 0 : leaving.drop + leaving.dropStep * leaving.index
            Behavior on y { NumberAnimation { duration: leaving.home.homeShown ? leaving.home.homeFadeIn : leaving.home.homeFadeOut } }
        }
    }
}
