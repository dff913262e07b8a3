import QtQuick
import QtQuick.Layouts
import Steward

// The notice area over the section: the app's own update, the protection
// update, and the last failure, in that order.
ColumnLayout {
    id: root
    required property Notices notices
    spacing: 10

    NoticeBanner {
        objectName: "appUpdateBanner"
        visible: root.notices.appUpdateShown
        Layout.fillWidth: true
        symbol: root.notices.appUpdateSymbol
        title: root.notices.appUpdateTitle
        detail: root.notices.appUpdateDetail
        attention: root.notices.appUpdateAttention
        trailing: root.notices.appUpdateTrailing
        buttonTitle: root.notices.updateTitle
        onButtonClicked: root.notices.applyAppUpdate()
    }
    NoticeBanner {
        objectName: "engineUpdateBanner"
        visible: root.notices.engineUpdateShown
        Layout.fillWidth: true
        symbol: "arrow.down.circle.fill"
        title: root.notices.engineUpdateTitle
        detail: root.notices.engineUpdateDetail
        attention: true
        trailing: Notices.Button
        buttonTitle: root.notices.applyTitle
        onButtonClicked: root.notices.applyEngineUpdate()
    }
    NoticeBanner {
        objectName: "errorBanner"
        visible: root.notices.errorShown
        Layout.fillWidth: true
        symbol: "exclamationmark.triangle.fill"
        title: root.notices.errorTitle
        detail: root.notices.errorText
        attention: true
    }
}
