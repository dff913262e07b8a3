import QtQuick
import QtQuick.Layouts
import Steward

// A symbol beside a wrapping line of text in one colour: a warning or an
// error under a form.
RowLayout {
    id: root
    property string symbol
    property string text
    property color color
    property bool symbolAtTop: false
    readonly property real symbolGap: 7

    spacing: root.symbolGap
    Layout.fillWidth: true

    SymbolIcon {
        Layout.alignment: root.symbolAtTop ? Qt.AlignTop : Qt.AlignVCenter
        name: root.symbol
        size: Size.captionSymbol
        weight: Font.DemiBold
        color: root.color
    }
    Text {
        id: line
        Layout.fillWidth: true
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: SD3Type.face(SD3Type.Footnote)
        color: root.color
        // A screen reader speaks the line when it appears or changes.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Announcement {
            target: line
            text: line.text
        }
    }
}
