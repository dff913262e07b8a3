pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Steward

// The Boundaries page: what is blocked on this machine, the user's own sites and
// applications, and a way to report a site blocked by mistake. Everything can be added
// here; nothing can be loosened. The page owns only whether its two panels are open.
Item {
    id: root
    objectName: "boundariesPage"
    property Engine engine
    // The add-site field's text; the host owns it.
    property string newSite
    // The host's add of `newSite` and its application chooser.
    signal addSite
    signal addApp
    // Typing in the site panel's field; the host keeps the text.
    signal newSiteEdited(string text)

    readonly property alias model: model
    readonly property alias sitesSheet: sitesSheet
    readonly property alias reportSheet: reportSheet

    // The add-site action for a host that has none: the typed site, then an empty field.
    function addTypedSite() {
        model.addSite(newSite)
        newSite = ""
    }

    // The two panels, as the page's rows open them.
    function openSites() {
        sitesSheet.open()
    }
    function openReport() {
        reportSheet.open()
    }

    BoundariesPresenter {
        id: model
        engine: root.engine
    }

    SD3Page {
        anchors.fill: parent
        title: model.texts.title
        sub: model.texts.sub
        maxWidth: Size.pageWidth

        SD3Appear {
            index: 1
            Layout.fillWidth: true
            SD3List {
                objectName: "blockedList"
                title: model.texts.blockedTitle
                SD3Row {
                    systemImage: "eye.slash"
                    title: model.texts.adultTitle
                    sub: model.texts.adultSub
                    SD3State {
                        label: model.texts.alwaysOn
                        systemImage: "lock.fill"
                    }
                }
                SD3Row {
                    objectName: "safeSearchRow"
                    systemImage: "magnifyingglass"
                    title: model.texts.safeSearchTitle
                    sub: model.view.safeSearchSub
                    muted: model.view.safeSearchForm === SafeSearch.Unknown
                    SD3Switch {
                        objectName: "safeSearchSwitch"
                        visible: model.view.safeSearchForm !== SafeSearch.Unknown
                        label: model.texts.safeSearchTitle
                        locked: model.view.safeSearchForm === SafeSearch.On
                        isOn: model.view.safeSearchForm === SafeSearch.On
                        onToggled: on => {
                            model.safeSearchToggled(on)
                            isOn = Qt.binding(() => model.view.safeSearchForm === SafeSearch.On)
                        }
                    }
                }
                SD3Row {
                    objectName: "youTubeRow"
                    visible: model.view.showYouTube
                    systemImage: "bubble.left"
                    title: model.texts.youTubeTitle
                    sub: model.view.youTubeSub
                    SD3Switch {
                        objectName: "youTubeSwitch"
                        label: model.texts.youTubeTitle
                        isOn: model.view.youTubeOn
                        onToggled: on => {
                            model.youTubeToggled(on)
                            isOn = Qt.binding(() => model.view.youTubeOn)
                        }
                    }
                }
                SD3Row {
                    systemImage: "bolt.horizontal"
                    title: model.texts.adsTitle
                    sub: model.texts.adsSub
                    SD3Switch {
                        objectName: "adBlockSwitch"
                        label: model.texts.adsTitle
                        isOn: model.view.adBlockOn
                        onToggled: on => {
                            model.adBlockToggled(on)
                            isOn = Qt.binding(() => model.view.adBlockOn)
                        }
                    }
                }
                SD3Row {
                    objectName: "setupRow"
                    systemImage: "square.grid.2x2"
                    title: model.texts.setupTitle
                    sub: model.view.categoriesText
                    SD3State {
                        visible: model.view.categoriesLocked
                        label: model.texts.lockedLabel
                        systemImage: "lock.fill"
                    }
                }
                SD3Row {
                    objectName: "aiAgentsRow"
                    visible: model.view.showAiAgents
                    systemImage: "cpu"
                    title: model.texts.aiTitle
                    sub: model.texts.aiSub
                    SD3State {
                        label: model.view.aiAgentsState
                        systemImage: model.view.aiAgentsSymbol
                    }
                }
            }
        }

        SD3Appear {
            index: 2
            Layout.fillWidth: true
            SD3List {
                objectName: "yoursList"
                title: model.texts.yoursTitle
                SD3Row {
                    objectName: "sitesRow"
                    systemImage: "globe"
                    title: model.texts.sitesTitle
                    sub: model.view.sitesSub
                    clickable: true
                    onActivated: root.openSites()
                }
                SD3Row {
                    objectName: "appsRow"
                    systemImage: "app.badge"
                    title: model.texts.appsTitle
                    sub: model.view.appsSub
                    SD3Button {
                        objectName: "addAppButton"
                        label: model.texts.addAppTitle
                        systemImage: "plus"
                        kind: SD3ButtonKind.Secondary
                        small: true
                        onClicked: root.addApp()
                    }
                }
            }
        }

        SD3Appear {
            index: 2
            Layout.fillWidth: true
            SD3Text {
                text: model.texts.yoursCaption
                style: SD3Type.Caption
                color: SD3.text2
                wrapMode: Text.Wrap
                leftPadding: Space.xs
                rightPadding: Space.xs
            }
        }

        SD3Appear {
            index: 3
            Layout.fillWidth: true
            SD3List {
                SD3Row {
                    objectName: "reportRow"
                    systemImage: "magnifyingglass"
                    title: model.texts.reportTitle
                    sub: model.texts.reportSub
                    clickable: true
                    onActivated: root.openReport()
                }
            }
        }

        SD3Appear {
            index: 3
            Layout.fillWidth: true
            SD3Text {
                text: model.texts.privacyCaption
                style: SD3Type.Caption
                color: SD3.text2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    SheetPopup {
        id: sitesSheet
        objectName: "sitesSheet"
        panel: SitesPanel {
            presenter: model
            newSite: root.newSite
            onNewSiteEdited: text => root.newSiteEdited(text)
            onAddSite: root.addSite()
            onClose: sitesSheet.close()
        }
    }

    SheetPopup {
        id: reportSheet
        objectName: "reportSheet"
        panel: ReportPanel {
            engine: root.engine
            onClose: reportSheet.close()
        }
    }
}
