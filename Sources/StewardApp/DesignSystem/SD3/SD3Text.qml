import QtQuick
import Steward

// Text in one of the SD3 text styles: the style's face, size and tracking, in a colour.
// A screen reader reads its words as static text; `decorative` words (what only repeats
// what is read elsewhere) stay out of its reach. An `announced` line is a status that
// speaks up when it appears or its words change (an error under a field, a note that
// something was sent).
Text {
    id: root
    property int style: SD3Type.Body
    property bool decorative: false
    property bool announced: false
    font: SD3Type.font(style)
    color: SD3.text
    textFormat: Text.PlainText

    Accessible.role: announced ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: decorative

    Announcement {
        objectName: "announcement"
        target: root
        text: root.announced && !root.decorative ? root.text : ""
    }
}
