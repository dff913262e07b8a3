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

    implicitHeight: row.implicitHeight + 28
    radius: 26
    color: attention ? SD2.attention : SD2.card
    border.width: 1
    border.color: attention ? SD2.attention : Qt.rgba(1, 1, 1, 0.1125)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12

        SymbolIcon {
            Layout.alignment: Qt.AlignVCenter
            name: root.symbol
            size: 17
            weight: Font.DemiBold
            color: root.attention ? SD2.attentionText : SD2.text
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "bannerTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font: SD2Font.body(16, SD2Font.Semibold)
                color: root.attention ? SD2.attentionText : SD2.text
                elide: Text.ElideRight
            }
            Text {
                objectName: "bannerDetail"
                Layout.fillWidth: true
                visible: root.detail.length > 0
                text: root.detail
                textFormat: Text.PlainText
                font: SD2Font.body(14, SD2Font.Regular)
                color: root.attention ? Qt.rgba(SD2.attentionText.r, SD2.attentionText.g,
                                                SD2.attentionText.b, 0.8)
                                      : SD2.text2
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.minimumWidth: 8
            Layout.preferredWidth: 8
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
            size: 20
        }
    }
}
