import QtQuick
import Steward

// The notice area over the section: the app's own update, the protection
// update, and the last failure, in that order. A positioner, not a layout:
// a banner appearing inside an area already shown must move the others.
Column {
    id: root
    required property Notices notices
    spacing: Space.s

    // A banner's button that goes with its banner (Dismiss) hands the focus on to what
    // follows it.
    FocusKeeper {
        area: root
    }

    NoticeBanner {
        objectName: "appUpdateBanner"
        visible: root.notices.appUpdateShown
        width: root.width
        symbol: root.notices.appUpdateSymbol
        title: root.notices.appUpdateTitle
        detail: root.notices.appUpdateDetail
        attention: root.notices.appUpdateAttention
        trailing: root.notices.appUpdateTrailing
        buttonTitle: root.notices.texts.updateTitle
        onButtonClicked: root.notices.applyAppUpdate()
    }
    NoticeBanner {
        objectName: "engineUpdateBanner"
        visible: root.notices.engineUpdateShown
        width: root.width
        symbol: "arrow.down.circle.fill"
        title: root.notices.texts.engineUpdateTitle
        detail: root.notices.texts.engineUpdateDetail
        attention: true
        trailing: Notices.Button
        buttonTitle: root.notices.texts.applyTitle
        onButtonClicked: root.notices.applyEngineUpdate()
    }
    NoticeBanner {
        objectName: "errorBanner"
        visible: root.notices.errorShown
        width: root.width
        symbol: "exclamationmark.triangle.fill"
        title: root.notices.texts.errorTitle
        detail: root.notices.errorText
        attention: true
        trailing: Notices.Button
        buttonTitle: root.notices.texts.dismissTitle
        onButtonClicked: root.notices.dismissError()
    }
}
