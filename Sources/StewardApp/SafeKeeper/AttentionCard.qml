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

    implicitHeight: column.implicitHeight + 48
    Layout.fillWidth: true

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    SD3GlassBackground {
        anchors.fill: parent
        radius: 26
        sheen: SD3Sheen.TopLeft
    }
    InsideStroke {
        anchors.fill: parent
        radius: 26
        lineWidth: 1.5
        color: SD3.attention
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 38
                implicitHeight: 38
                radius: 19
                color: SD3.attention
                SymbolIcon {
                    anchors.centerIn: parent
                    name: root.systemImage
                    size: 15
                    weight: Font.DemiBold
                    color: SD3.attentionText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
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
