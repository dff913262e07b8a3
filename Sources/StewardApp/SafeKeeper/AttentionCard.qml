import QtQuick
import QtQuick.Layouts
import Steward

// A card that asks for attention: a round badge with a symbol, a title and a detail that
// wraps, and one button under them, on glass with a 1.5-point attention border.
Item {
    id: root
    property string systemImage
    property string title
    property string detail
    property string buttonLabel
    property int buttonKind: SD3ButtonKind.Primary
    property bool buttonSmall: false
    property bool buttonEnabled: true
    signal activated
    readonly property real discSize: 38

    implicitHeight: column.implicitHeight + 2 * Space.card
    Layout.fillWidth: true

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    SD3GlassBackground {
        anchors.fill: parent
        radius: Radius.l
        sheen: SD3Sheen.TopLeft
    }
    InsideStroke {
        anchors.fill: parent
        radius: Radius.l
        lineWidth: Size.strongLine
        color: SD3.attention
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Space.card
        spacing: Space.l

        RowLayout {
            Layout.fillWidth: true
            spacing: Space.l
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: root.discSize
                implicitHeight: root.discSize
                radius: root.discSize / 2
                color: SD3.attention
                SymbolIcon {
                    anchors.centerIn: parent
                    name: root.systemImage
                    size: Size.discSymbol
                    weight: Font.DemiBold
                    color: SD3.attentionText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: Space.xxs
                SD3Text {
                    objectName: "cardTitle"
                    text: root.title
                    style: SD3Type.Heading
                    color: SD3.text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                SD3Text {
                    objectName: "cardDetail"
                    text: root.detail
                    style: SD3Type.Callout
                    color: SD3.text2
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
        }

        SD3Button {
            objectName: "cardButton"
            label: root.buttonLabel
            kind: root.buttonKind
            small: root.buttonSmall
            disabled: !root.buttonEnabled
            onClicked: root.activated()
        }
    }
}
