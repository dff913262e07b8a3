import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Steward

// The Account section: who is signed in with their photo and its actions, who is told
// what (with the switch that shares site reports with the whole circle), and the two
// account actions. Everything shown comes from the presenter.
SD3Page {
    id: root
    property Engine engine
    property AccountStore accounts
    property CircleStore circle
    // Run by "Remove Steward…"; the host opens the removal sheet.
    signal removeSteward()
    // Whether "Add a photo" asks with the file dialog; tests answer for the person
    // through `photoChosen` instead.
    property bool asksWithDialog: true

    readonly property alias presenter: presenter
    readonly property var texts: presenter.texts
    // The photo buttons move back by their own padding, so their labels line up with the text above.
    readonly property real photoButtonsInset: -SD3ButtonKind.padding(SD3ButtonKind.Text, true)

    title: texts.title
    maxWidth: Size.pageWidth

    AccountPresenter {
        id: presenter
        engine: root.engine
        accounts: root.accounts
        circle: root.circle
    }
    ProfilePhotoUpload {
        id: upload
        circle: root.circle
        onFinished: error => presenter.photoFinished(error)
    }
    FileDialog {
        id: photoDialog
        title: root.texts.chooseTitle
        acceptLabel: root.texts.chooseAccept
        fileMode: FileDialog.OpenFile
        currentFolder: presenter.photoFolder
        nameFilters: ["Images (*.png *.jpg *.jpeg *.heic *.webp *.gif *.bmp *.tif *.tiff)"]
        onAccepted: root.photoChosen(selectedFile)
        onRejected: root.photoChosen("")
    }
    readonly property alias photoDialog: photoDialog

    function addPhoto() {
        if (!presenter.beginSaving())
            return
        if (asksWithDialog) {
            photoDialog.open()
            ToolkitDialog.matchPathBar(root)
        }
    }

    // The picture the person chose, or an empty URL when they cancelled. The focus goes
    // back to "Add a photo", which opened the dialog.
    function photoChosen(file: url) {
        addPhotoButton.forceActiveFocus(Qt.TabFocusReason)
        if (String(file).length === 0)
            presenter.photoFinished("")
        else
            upload.upload(file)
    }

    SD3Appear {
        index: 1
        Layout.fillWidth: true
        SD3Glass {
            objectName: "identity"
            radius: Radius.l
            sheen: SD3Sheen.TopLeft
            implicitHeight: identity.implicitHeight + 2 * Space.card
            Item {
                RowLayout {
                    id: identity
                    anchors.fill: parent
                    anchors.margins: Space.card
                    spacing: Space.xxl

                    SD3Avatar {
                        objectName: "avatar"
                        Layout.alignment: Qt.AlignTop
                        initials: presenter.initials
                        size: Size.largeAvatar
                        photo: presenter.photo
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: Space.xxs
                        visible: presenter.signedInLook
                        SD3Text {
                            objectName: "name"
                            Layout.fillWidth: true
                            text: presenter.displayName
                            style: SD3Type.Heading
                            elide: Text.ElideRight
                        }
                        SD3Text {
                            objectName: "email"
                            Layout.fillWidth: true
                            text: presenter.email
                            style: SD3Type.Callout
                            color: SD3.text2
                            elide: Text.ElideRight
                        }
                        Row {
                            spacing: Space.xxs
                            Layout.leftMargin: root.photoButtonsInset
                            SD3Button {
                                id: addPhotoButton
                                objectName: "addPhoto"
                                label: presenter.firstPhotoLabel
                                kind: SD3ButtonKind.Text
                                small: true
                                disabled: presenter.photoBusy.length > 0
                                onClicked: root.addPhoto()
                            }
                            SD3Button {
                                objectName: "removePhoto"
                                visible: presenter.showsRemovePhoto
                                label: presenter.removePhotoLabel
                                kind: SD3ButtonKind.Text
                                small: true
                                disabled: presenter.photoBusy.length > 0
                                onClicked: presenter.removePhoto()
                            }
                        }
                        SD3Text {
                            objectName: "caption"
                            visible: presenter.photoError.length === 0
                            Layout.fillWidth: true
                            text: presenter.caption
                            style: SD3Type.Caption
                            color: SD3.text2
                            wrapMode: Text.Wrap
                        }
                        // In the caption's place, what went wrong with the photo, told as
                        // it shows.
                        SD3Text {
                            objectName: "photoError"
                            visible: presenter.photoError.length > 0
                            announced: true
                            Layout.fillWidth: true
                            text: presenter.photoError
                            style: SD3Type.Caption
                            color: SD3.danger
                            wrapMode: Text.Wrap
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: Space.xxs
                        visible: !presenter.signedInLook
                        SD3Text {
                            objectName: "notSignedIn"
                            text: root.texts.notSignedIn
                            style: SD3Type.Heading
                        }
                        SD3Text {
                            Layout.fillWidth: true
                            Layout.maximumWidth: Size.paragraphWidth
                            text: root.texts.notSignedInBody
                            style: SD3Type.Callout
                            color: SD3.text2
                            wrapMode: Text.Wrap
                        }
                    }

                    Item {
                        Layout.minimumWidth: Space.gap
                    }

                    SD3State {
                        objectName: "mode"
                        Layout.alignment: Qt.AlignTop
                        label: presenter.modeChip
                    }
                }
            }
        }
    }

    SD3Appear {
        index: 2
        Layout.fillWidth: true
        SD3List {
            title: root.texts.whoIsTold
            SD3Row {
                objectName: "alerts"
                systemImage: "envelope"
                title: root.texts.alerts
                sub: presenter.stewardLine
                SD3State {
                    label: presenter.stewardChip
                    systemImage: presenter.stewardChipSymbol
                }
            }
            SD3Row {
                systemImage: "eye"
                title: root.texts.circleSees
                sub: root.texts.circleSeesSub
            }
            SD3Row {
                objectName: "reportsRow"
                systemImage: "flag"
                title: presenter.reportsTitle
                sub: presenter.reportsSub
                muted: !presenter.reportsSwitch
                SD3Switch {
                    id: shareSwitch
                    objectName: "shareReports"
                    visible: presenter.reportsSwitch
                    label: root.texts.shareSwitch
                    isOn: presenter.reportsShared
                    // The switch shows what the store holds: it moves once the
                    // setting is saved and the devices are read again.
                    onToggled: on => {
                        presenter.setShareReports(on)
                        isOn = Qt.binding(() => presenter.reportsShared)
                    }
                }
            }
            SD3Row {
                systemImage: "externaldrive"
                title: root.texts.staysHere
                sub: root.texts.staysHereSub
            }
        }
    }

    SD3Appear {
        index: 3
        Layout.fillWidth: true
        Item {
            implicitHeight: actions.implicitHeight
            Row {
                id: actions
                spacing: Space.s
                SD3Button {
                    objectName: "removeSteward"
                    label: root.texts.removeSteward
                    kind: SD3ButtonKind.Secondary
                    onClicked: root.removeSteward()
                }
                SD3Button {
                    objectName: "signOut"
                    visible: presenter.signedIn
                    label: root.texts.signOut
                    kind: SD3ButtonKind.Text
                    onClicked: presenter.signOut()
                }
            }
        }
    }
}
