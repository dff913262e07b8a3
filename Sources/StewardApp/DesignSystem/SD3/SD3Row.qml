import QtQuick
import QtQuick.Layouts
import Steward

// One row of a list: a round icon well, the title and an optional subtitle that wraps,
// the caller's trailing view and, when the row is clickable, a chevron. Muted rows draw
// icon and title in the secondary text colour.
Item {
    id: root
    property string systemImage
    property string title
    // A title someone chose (a device's name) stays on one line, cut short when long.
    property bool singleLineTitle: false
    property string sub
    property bool muted: false
    // A clickable one is a button: it draws a chevron and emits `activated`.
    property bool clickable: false
    signal activated
    default property alias trailing: trailingHolder.data


    implicitWidth: inner.implicitWidth + 36
    implicitHeight: inner.implicitHeight + 28

    Accessible.role: clickable ? Accessible.Button : Accessible.ListItem
    Accessible.name: title
    // A button does not show its inner texts to a screen reader: the second line is
    // its description.
    Accessible.description: clickable ? sub : ""

    // Only a clickable one answers assistive technology's press: one that is not offers none.
    Connections {
        target: root.clickable ? root.Accessible : null
        function onPressAction() { surface.activate() }
    }

    SD3PressStyle {
        id: surface
        anchors.fill: parent
        pressScale: 0.995
        active: root.clickable
        focusRadius: 20
        focusOutset: -4
        onActivated: root.activated()

        RowLayout {
            id: inner
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 14
            anchors.bottomMargin: 14
            spacing: 16

            Rectangle {
                objectName: "well"
                implicitWidth: 42
                implicitHeight: 42
                radius: 21
                color: SD3.inset
                Layout.alignment: Qt.AlignVCenter
                SymbolIcon {
                    anchors.centerIn: parent
                    name: root.systemImage
                    size: 17
                    weight: Font.Light
                    color: root.muted ? SD3.text2 : SD3.text
                }
            }

            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                SD3Text {
                    objectName: "title"
                    text: root.title
                    style: SD3Type.BodyStrong
                    color: root.muted ? SD3.text2 : SD3.text
                    Layout.fillWidth: true
                    wrapMode: root.singleLineTitle ? Text.NoWrap : Text.Wrap
                    maximumLineCount: root.singleLineTitle ? 1 : 2147483647 // else no limit, as by default
                    elide: root.singleLineTitle ? Text.ElideRight : Text.ElideNone
                }
                SD3Text {
                    objectName: "sub"
                    visible: root.sub.length > 0
                    text: root.sub
                    style: SD3Type.Caption
                    color: SD3.text2
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }

            Item {
                Layout.minimumWidth: 12
                Layout.preferredWidth: 12
            }

            Item {
                id: trailingHolder
                visible: children.length > 0
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                Layout.alignment: Qt.AlignVCenter
            }

            SymbolIcon {
                objectName: "chevron"
                visible: root.clickable
                name: "chevron.right"
                size: 13
                weight: Font.Light
                color: SD3.text2
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }
}
