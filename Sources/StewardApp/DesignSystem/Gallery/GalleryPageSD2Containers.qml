import QtQuick
import QtQuick.Layouts
import Steward

ColumnLayout {
    implicitWidth: 1280
}
