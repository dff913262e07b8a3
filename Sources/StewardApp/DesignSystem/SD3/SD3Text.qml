import QtQuick
import Steward

// Text in one of the SD3 text styles: the style's face, size and tracking, in a colour.
Text {
    property int style: SD3Type.Body
    font: SD3Type.font(style)
    color: SD3.text
    textFormat: Text.PlainText
}
