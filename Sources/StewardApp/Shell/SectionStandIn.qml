import QtQuick
import Steward

// What a section shows until its own screen is hosted: its title and a line
// saying so.
SD3Page {
    id: root
    sub: "This section is not part of this build yet."
}
