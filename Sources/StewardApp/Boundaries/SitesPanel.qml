pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Steward

// "Your websites": the sites the user added, and a field to add more. Nothing is removed
// here; removing needs the steward.
SD3Panel {
    id: root
    property BoundariesPresenter presenter
    // The add field's text; the page's host owns it.
    property string newSite
    signal newSiteEdited(string text)
    signal addSite
    readonly property real listMaxHeight: 300

    implicitWidth: Size.panelWidth
    width: Size.panelWidth
    // The sheet draws the rounded surface underneath.
    color: SD3.clear
    title: presenter.texts.sitesTitle
    sub: presenter.texts.sitesPanelSub

    ColumnLayout {
        width: parent.width
        spacing: Space.xxl

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Space.xs
            RowLayout {
                Layout.fillWidth: true
                spacing: Space.s
                SD3TextField {
                    objectName: "siteField"
                    Layout.fillWidth: true
                    label: root.presenter.texts.sitesTitle
                    placeholder: root.presenter.texts.sitePlaceholder
                    text: root.newSite
                    input.onTextEdited: {
                        root.presenter.siteEdited()
                        root.newSiteEdited(input.text)
                    }
                    onSubmitted: root.addSite()
                }
                SD3Button {
                    objectName: "addSiteButton"
                    label: root.presenter.texts.addSiteTitle
                    kind: SD3ButtonKind.Primary
                    disabled: !root.presenter.canAdd(root.newSite)
                    onClicked: root.addSite()
                }
            }
            // Why the typed text was not added; it stays in the field above.
            SD3Text {
                objectName: "siteMessage"
                visible: text.length > 0
                announced: true
                Layout.fillWidth: true
                text: root.presenter.siteMessage
                style: SD3Type.Callout
                color: SD3.danger
                wrapMode: Text.Wrap
            }
        }

        SD3Text {
            objectName: "nothingAdded"
            visible: root.presenter.sites.count === 0
            text: root.presenter.texts.nothingAdded
            style: SD3Type.Callout
            color: SD3.text2
        }

        Item {
            objectName: "siteCard"
            visible: root.presenter.sites.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(root.listMaxHeight, siteColumn.implicitHeight)
            SD3Glass {
                anchors.fill: parent
                radius: Radius.l
                sheen: SD3Sheen.NoSheen
                // Rows reach the rounded corners.
                clipsToShape: true

                // The rows hold no control: taller than the card, the list is a stop of the
                // Tab chain and the keys scroll it.
                Flickable {
                    id: siteScroll
                    objectName: "siteScroll"
                    contentWidth: width
                    contentHeight: siteColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    KeyScroll.enabled: true
                    Accessible.role: Accessible.List
                    Accessible.name: root.presenter.texts.sitesTitle

                    Column {
                        id: siteColumn
                        width: siteScroll.width
                        Repeater {
                            model: root.presenter.sites
                            delegate: Column {
                                id: siteDelegate
                                required property string site
                                required property int index
                                width: siteColumn.width
                                Rectangle {
                                    objectName: "siteSeparator"
                                    visible: siteDelegate.index > 0
                                    width: parent.width
                                    height: Size.line
                                    color: SD3.divider
                                }
                                Item {
                                    objectName: "siteRow"
                                    width: parent.width
                                    implicitHeight: siteRow.implicitHeight + 2 * Space.m
                                    height: implicitHeight
                                    Accessible.role: Accessible.ListItem
                                    Accessible.name: siteDelegate.site
                                    RowLayout {
                                        id: siteRow
                                        anchors.fill: parent
                                        anchors.leftMargin: Space.xxl
                                        anchors.rightMargin: Space.xxl
                                        anchors.topMargin: Space.m
                                        anchors.bottomMargin: Space.m
                                        spacing: Space.m
                                        SymbolIcon {
                                            name: "checkmark"
                                            size: Size.captionSymbol
                                            weight: Font.Normal
                                            color: SD3.text2
                                        }
                                        SD3Text {
                                            text: siteDelegate.site
                                            style: SD3Type.Body
                                            color: SD3.text
                                            Layout.fillWidth: true
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            // Around the card, outside its rounded cut.
            SD3FocusRing {
                shown: siteScroll.activeFocus
                controlRadius: Radius.l
            }
        }
    }
}
