pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Steward

// The side rail: the mark in the protection state's colours and the
// wordmark, the section buttons in their two groups, and the footer saying
// who holds the password. The selected button sits on a capsule that moves
// to the next selection.
SD3Glass {
    id: rail
    required property ManagementFrame frame
    required property Engine engine
    readonly property real markSize: 34
    readonly property real wordmarkHeight: 20
    readonly property real headerTop: Space.xxxl
    readonly property real headerBottom: 26

    radius: Radius.xl
    sheen: SD3Sheen.TopLeft

    Item {
        id: stage

        // The capsule behind the selected button; none when the selected
        // section has no button here.
        Rectangle {
            id: highlight
            objectName: "selectionHighlight"
            readonly property Item target: {
                const wanted = rail.frame.highlightedSection
                const groups = [firstGroup, secondGroup]
                for (const group of groups) {
                    for (let i = 0; i < group.children.length; ++i) {
                        const item = group.children[i]
                        if (item.section !== undefined && item.section === wanted)
                            return item
                    }
                }
                return null
            }
            readonly property Item group: target ? target.parent : null
            visible: target !== null
            x: target ? column.x + sections.x + group.x + target.x : 0
            y: target ? column.y + sections.y + group.y + target.y : 0
            width: target ? target.width : 0
            height: target ? target.height : 0
            radius: height / 2
            color: SD3.primary

            Behavior on y {
                enabled: !SD3Motion.reduceMotion && highlight.visible
                NumberAnimation { duration: SD3Motion.selectionDuration; easing: SD3Motion.selection }
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: Space.s
            anchors.bottomMargin: Space.s + Space.gap
            spacing: 0

            RowLayout {
                spacing: Space.m
                Layout.leftMargin: Space.m
                Layout.rightMargin: Space.m
                Layout.topMargin: rail.headerTop
                Layout.bottomMargin: rail.headerBottom
                StewardMarkView {
                    objectName: "railMark"
                    state: rail.frame.protection
                    size: rail.markSize
                }
                StewardWordmark {
                    objectName: "railWordmark"
                    // Inside a layout a plain height is overridden by the implicit one.
                    Layout.preferredHeight: rail.wordmarkHeight
                    color: SD3.text
                }
            }

            // The section buttons are the tabs of one list, the current one selected.
            ColumnLayout {
                id: sections
                objectName: "railSections"
                spacing: 0
                Layout.fillWidth: true
                Accessible.role: Accessible.PageTabList

                ColumnLayout {
                    id: firstGroup
                    spacing: Space.xxs
                    Layout.fillWidth: true
                    Repeater {
                        model: rail.frame.firstGroup
                        NavItem {
                            required property var modelData
                            Layout.fillWidth: true
                            frame: rail.frame
                            section: modelData
                            showsDot: section === ManagementFrame.Circle && rail.frame.showsActivityDot
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: Space.l
                    Layout.rightMargin: Space.l
                    Layout.topMargin: Space.xl
                    Layout.bottomMargin: Space.xl
                    implicitHeight: Size.line
                    color: SD3.divider
                }

                ColumnLayout {
                    id: secondGroup
                    spacing: Space.xxs
                    Layout.fillWidth: true
                    Repeater {
                        model: rail.frame.secondGroup
                        NavItem {
                            required property var modelData
                            Layout.fillWidth: true
                            frame: rail.frame
                            section: modelData
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: Space.m
            }

            RowLayout {
                spacing: Space.gap
                Layout.fillWidth: true
                Layout.leftMargin: Space.m
                Layout.rightMargin: Space.m
                Layout.bottomMargin: Space.xxs
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: Space.hair
                    name: "lock"
                    size: Size.tinySymbol
                    color: SD3.text2
                }
                Text {
                    objectName: "sealedBy"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: rail.frame.sealedByText
                    textFormat: Text.PlainText
                    font: SD3Type.face(SD3Type.Caption)
                    color: SD3.text2
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
}
