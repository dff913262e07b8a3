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
    // The host's application chooser.
    signal addApp
    // Typing in the site panel's field, and its emptying once the site is added; the
    // host keeps the text.
    signal newSiteEdited(string text)

    readonly property alias presenter: presenter
    readonly property alias sitesSheet: sitesSheet
    readonly property alias reportSheet: reportSheet

    // The typed site: an empty field once it is on the list; text the list can't take
    // stays, with the reason under it.
    function addTypedSite() {
        if (presenter.addSite(newSite))
            newSiteEdited("")
    }

    // The two panels, as the page's rows open them.
    function openSites() {
        sitesSheet.open()
    }
    function openReport() {
        reportSheet.open()
    }

    BoundariesPresenter {
        id: presenter
        engine: root.engine
    }

    SD3Page {
        anchors.fill: parent
        title: presenter.texts.title
        sub: presenter.texts.sub
        maxWidth: Size.pageWidth

        SD3Appear {
            index: 1
            Layout.fillWidth: true
            SD3List {
                objectName: "blockedList"
                title: presenter.texts.blockedTitle
                SD3Row {
                    systemImage: "eye.slash"
                    title: presenter.texts.adultTitle
                    sub: presenter.texts.adultSub
                    SD3State {
                        label: presenter.texts.alwaysOn
                        systemImage: "lock.fill"
                    }
                }
                SD3Row {
                    objectName: "safeSearchRow"
                    systemImage: "magnifyingglass"
                    title: presenter.texts.safeSearchTitle
                    sub: presenter.view.safeSearchSub
                    muted: presenter.view.safeSearchForm === SafeSearch.Unknown
                    SD3Switch {
                        objectName: "safeSearchSwitch"
                        visible: presenter.view.safeSearchForm !== SafeSearch.Unknown
                        label: presenter.texts.safeSearchTitle
                        locked: presenter.view.safeSearchForm === SafeSearch.On
                        isOn: presenter.view.safeSearchForm === SafeSearch.On
                        onToggled: on => {
                            presenter.safeSearchToggled(on)
                            isOn = Qt.binding(() => presenter.view.safeSearchForm === SafeSearch.On)
                        }
                    }
                }
                SD3Row {
                    objectName: "youTubeRow"
                    visible: presenter.view.showYouTube
                    systemImage: "bubble.left"
                    title: presenter.texts.youTubeTitle
                    sub: presenter.view.youTubeSub
                    SD3Switch {
                        objectName: "youTubeSwitch"
                        label: presenter.texts.youTubeTitle
                        isOn: presenter.view.youTubeOn
                        onToggled: on => {
                            presenter.youTubeToggled(on)
                            isOn = Qt.binding(() => presenter.view.youTubeOn)
                        }
                    }
                }
                SD3Row {
                    systemImage: "bolt.horizontal"
                    title: presenter.texts.adsTitle
                    sub: presenter.texts.adsSub
                    SD3Switch {
                        objectName: "adBlockSwitch"
                        label: presenter.texts.adsTitle
                        isOn: presenter.view.adBlockOn
                        onToggled: on => {
                            presenter.adBlockToggled(on)
                            isOn = Qt.binding(() => presenter.view.adBlockOn)
                        }
                    }
                }
                SD3Row {
                    objectName: "setupRow"
                    systemImage: "square.grid.2x2"
                    title: presenter.texts.setupTitle
                    sub: presenter.view.categoriesText
                    SD3State {
                        visible: presenter.view.categoriesLocked
                        label: presenter.texts.lockedLabel
                        systemImage: "lock.fill"
                    }
                }
                SD3Row {
                    objectName: "aiAgentsRow"
                    visible: presenter.view.showAiAgents
                    systemImage: "cpu"
                    title: presenter.texts.aiTitle
                    sub: presenter.texts.aiSub
                    SD3State {
                        label: presenter.view.aiAgentsState
                        systemImage: presenter.view.aiAgentsSymbol
                    }
                }
            }
        }

        SD3Appear {
            index: 2
            Layout.fillWidth: true
            SD3List {
                objectName: "yoursList"
                title: presenter.texts.yoursTitle
                SD3Row {
                    objectName: "sitesRow"
                    systemImage: "globe"
                    title: presenter.texts.sitesTitle
                    sub: presenter.view.sitesSub
                    clickable: true
                    onActivated: root.openSites()
                }
                SD3Row {
                    objectName: "appsRow"
                    systemImage: "app.badge"
                    title: presenter.texts.appsTitle
                    sub: presenter.view.appsSub
                    SD3Button {
                        objectName: "addAppButton"
                        label: presenter.texts.addAppTitle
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
                text: presenter.texts.yoursCaption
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
                    title: presenter.texts.reportTitle
                    sub: presenter.texts.reportSub
                    clickable: true
                    onActivated: root.openReport()
                }
            }
        }

        SD3Appear {
            index: 3
            Layout.fillWidth: true
            SD3Text {
                text: presenter.texts.privacyCaption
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
            presenter: root.presenter
            newSite: root.newSite
            onNewSiteEdited: text => root.newSiteEdited(text)
            onAddSite: root.addTypedSite()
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
