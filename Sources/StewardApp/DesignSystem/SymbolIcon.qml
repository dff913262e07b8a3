import QtQuick
import Steward

// A named platform symbol drawn with the icon font, at a size in points and a colour, in
// a square of that size. The icon font has one weight; `weight` is kept for callers but
// only size and colour show. An unknown name draws nothing.
Item {
    id: root
    property string name
    property real size: 15
    property int weight: Font.Normal
    property color color: "white"
    readonly property string glyph: Symbols.text(name)

    implicitWidth: glyph.length > 0 ? Math.round(size) : 0
    implicitHeight: Math.round(size)
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        text: root.glyph
        textFormat: Text.PlainText
        font.family: Symbols.family
        Accessible.ignored: true
        font.pixelSize: Math.max(1, Math.round(root.size))
        color: root.color
    }
}
