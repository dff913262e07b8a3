import QtQuick
import QtQuick.Layouts
import Steward

// A hairline, 1 tall and as wide as offered.
Rectangle {
    implicitHeight: 1
    height: 1
    color: SD2.divider
    Layout.fillWidth: true
}
