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

    radius: 30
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
            x: target ? column.x + group.x + target.x : 0
            y: target ? column.y + group.y + target.y : 0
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
            anchors.margins: 10
            anchors.bottomMargin: 18
            spacing: 0

            RowLayout {
                spacing: 12
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 20
                Layout.bottomMargin: 26
                StewardMarkView {
                    objectName: "railMark"
                    state: rail.frame.protection
                    size: 34
                }
                StewardWordmark {
                    height: 20
                    color: SD3.text
                }
            }

            ColumnLayout {
                id: firstGroup
                spacing: 4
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
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                implicitHeight: 1
                color: Qt.rgba(1, 1, 1, 0.08)
            }

            ColumnLayout {
                id: secondGroup
                spacing: 4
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

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 12
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 4
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    name: "lock"
                    size: 11
                    color: SD3.text2
                }
                Text {
                    objectName: "sealedBy"
                    Layout.fillWidth: true
                    text: rail.frame.sealedByText
                    textFormat: Text.PlainText
                    font: SD3Type.named("Urbanist-Regular", 14, SD3Type.Regular)
                    color: SD3.text2
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
}
