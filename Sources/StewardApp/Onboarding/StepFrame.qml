import QtQuick
import QtQuick.Layouts
import Steward

// The shape the mode, partner, e-mail and categories steps share: the mark,
// a title and subtitle, then the step's own column, with flexible gaps that
// never shrink below their least height.
ColumnLayout {
    id: root
    property string title
    property string subtitle
    // The shape's measures, top to bottom; each step sets its own, and the mode and
    // partner steps keep these.
    property real topGap: Space.xl
    property real markSize: 84
    property real headingSpacing: 8
    property real headingPadding: Space.xxs
    property int titleStyle: SD2Font.LargeTitle
    property int subtitleStyle: SD3Type.Callout
    property real extraLineSpacing: Space.hair
    property real subtitleWidth: 480
    property real middleGap: 24
    property real contentSpacing: Space.m
    property real contentWidth: 520
    property real bottomGap: Space.xl
    default property alias content: column.data

    spacing: 0

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: root.topGap
    }

    StewardMarkIntro {
        Layout.alignment: Qt.AlignHCenter
        progress: 1
        size: root.markSize
        reservesTravelRoom: false
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: root.headingPadding
        Layout.fillWidth: true
        Layout.maximumWidth: Math.max(root.subtitleWidth, titleText.implicitWidth)
        spacing: root.headingSpacing

        Text {
            id: titleText
            objectName: "title"
            Layout.alignment: Qt.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font: SD2Font.font(root.titleStyle)
            color: SD2.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "subtitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: root.subtitleWidth
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: SD3Type.face(root.subtitleStyle)
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(metrics.lineSpacing + root.extraLineSpacing)
            color: SD2.text2
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            FontMetrics {
                id: metrics
                font: SD3Type.face(root.subtitleStyle)
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: root.middleGap
    }

    ColumnLayout {
        id: column
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: root.contentWidth
        spacing: root.contentSpacing
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: root.bottomGap
    }
}
