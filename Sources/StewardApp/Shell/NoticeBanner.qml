import QtQuick
import QtQuick.Layouts
import Steward

// One banner of the notice area: a symbol, a title and an optional detail of
// at most two lines, and at its right end a button, a spinner or nothing. An
// attention banner is drawn in the attention colours.
Rectangle {
    id: root
    property string symbol
    property string title
    property string detail
    property bool attention: false
    property int trailing: Notices.None
    property string buttonTitle
    signal buttonClicked()
    readonly property real symbolSize: 17
    readonly property real spinnerSize: 20

    implicitHeight: row.implicitHeight + 2 * Space.l
    radius: Radius.l
    color: attention ? SD2.attention : SD2.card
    border.width: Size.line
    border.color: attention ? SD2.attention : SD2.groupBorder

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Space.xxl
        anchors.rightMargin: Space.xxl
        anchors.topMargin: Space.l
        anchors.bottomMargin: Space.l
        spacing: Space.m

        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            name: root.symbol
            size: root.symbolSize
            weight: Font.DemiBold
            color: root.attention ? SD2.attentionText : SD2.text
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: Space.hair
            Text {
                objectName: "bannerTitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.LabelEmphasis)
                color: root.attention ? SD2.attentionText : SD2.text
                elide: Text.ElideRight
            }
            Text {
                objectName: "bannerDetail"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                visible: root.detail.length > 0
                text: root.detail
                textFormat: Text.PlainText
                font: SD3Type.face(SD3Type.Caption)
                color: root.attention ? SD2.attentionDetail : SD2.text2
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.minimumWidth: Space.gap
            Layout.preferredWidth: Space.gap
        }
        SD2Button {
            objectName: "bannerButton"
            visible: root.trailing === Notices.Button
            text: root.buttonTitle
            kind: SD2ButtonKind.Primary
            small: true
            onClicked: root.buttonClicked()
        }
        SD2Spinner {
            objectName: "bannerSpinner"
            visible: root.trailing === Notices.Spinner
            running: visible
            size: root.spinnerSize
        }
    }
}
