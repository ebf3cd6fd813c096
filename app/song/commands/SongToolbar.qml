import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice
import Harmolade.Song

// The song screen's toolbar: the content mode, the sections and tracks, practice, fixing notes, and
// the More menu. What shows follows the screen's commands; nothing here keeps state.
Item {
    id: toolbar
    property var screen: null
    readonly property var commands: screen ? screen.commands : null
    readonly property var texts: commands ? commands.texts : ({})
    // The tutorial's running step (-1 for none): the Sections button rings at "tracks", More at "sync".
    readonly property int tourStep: screen && screen.tour ? screen.tour.step : -1
    readonly property bool empty: !commands
        || !(commands.contentModeItemShown || commands.trackButtonsShown || commands.moreMenuShown)

    implicitHeight: empty ? 0 : 44
    visible: !empty

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    RowLayout {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        ContentModeToolbarItem {
            objectName: "contentModeToolbarItem"
            visible: toolbar.commands ? toolbar.commands.contentModeItemShown : false
            screen: toolbar.screen
        }
        ToolbarButton {
            objectName: "sectionsButton"
            visible: toolbar.commands ? toolbar.commands.trackButtonsShown : false
            text: toolbar.commands ? toolbar.commands.sectionsTitle : ""
            symbol: "list.bullet.rectangle"
            help: toolbar.texts.sectionsHelp ?? ""
            onClicked: toolbar.commands.toggleNavigator()
            // The tour's tracks step points its bubble here.
            CoachTarget {
                objectName: "sectionsCoachRing"
                anchors.fill: parent
                step: 5
                active: toolbar.tourStep === 5
                targets: toolbar.screen ? toolbar.screen.coachTargets : null
            }
        }
        ToolbarButton {
            objectName: "practiceButton"
            visible: toolbar.commands ? toolbar.commands.trackButtonsShown : false
            text: toolbar.texts.practice ?? ""
            symbol: "target"
            help: toolbar.texts.practiceHelp ?? ""
            onClicked: toolbar.commands.togglePractice()
        }
        ToolbarButton {
            objectName: "fixNotesButton"
            visible: toolbar.commands ? toolbar.commands.trackButtonsShown : false
            text: toolbar.texts.fixNotes ?? ""
            symbol: "pencil"
            help: toolbar.texts.fixNotesHelp ?? ""
            onClicked: toolbar.screen.tabs.toggleFixingNotes()
        }
        ToolbarButton {
            id: moreButton
            objectName: "moreMenuButton"
            visible: toolbar.commands ? toolbar.commands.moreMenuShown : false
            text: toolbar.texts.more ?? ""
            symbol: "ellipsis.circle"
            display: AbstractButton.IconOnly
            onClicked: moreMenu.open()
            CoachRing {
                objectName: "moreCoachRing"
                anchors.fill: parent
                active: toolbar.tourStep === 6  // sync
                reduceMotion: Theme.reduceMotion
            }

            WindowPopup {
                id: moreMenu
                objectName: "moreMenu"
                alignment: "trailing"
                gap: 0
                padding: 6
                background: Rectangle {
                    color: Theme.raised
                    radius: 8
                    border.color: Theme.ground
                }

                Column {
                    spacing: 2
                    width: 260

                    TextSizeControls {
                        objectName: "moreTextSize"
                        screen: toolbar.screen
                    }
                    Repeater {
                        model: toolbar.commands ? toolbar.commands.moreMenuItems : []
                        delegate: Loader {
                            required property var modelData
                            width: 260
                            sourceComponent: modelData.kind === "section" ? sectionRow
                                           : modelData.kind === "label" ? labelRow : itemRow
                            Component {
                                id: sectionRow
                                Column {
                                    width: 260
                                    topPadding: 4
                                    Rectangle { width: 260; height: 1; color: Theme.ground }
                                    PlainLabel {
                                        visible: modelData.title !== ""
                                        leftPadding: 8
                                        topPadding: 4
                                        text: modelData.title
                                        color: Theme.muted
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                            Component {
                                id: labelRow
                                PlainLabel {
                                    width: 260
                                    leftPadding: 12
                                    topPadding: 4
                                    bottomPadding: 4
                                    text: modelData.title
                                    color: Theme.muted
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                }
                            }
                            Component {
                                id: itemRow
                                ItemDelegate {
                                    objectName: "more_" + modelData.id
                                    width: 260
                                    text: modelData.title
                                    icon.source: modelData.checked ? Icons.source("checkmark")
                                                 : modelData.symbol !== "" ? Icons.source(modelData.symbol) : ""
                                    icon.color: modelData.destructive ? Theme.tricky : Theme.ink
                                    icon.width: 16
                                    icon.height: 16
                                    focusPolicy: Qt.NoFocus
                                    palette.text: modelData.destructive ? Theme.tricky : Theme.ink
                                    rightPadding: key.visible ? key.implicitWidth + 24 : 12
                                    background: Rectangle {
                                        radius: 4
                                        color: parent.hovered ? Theme.surface : "transparent"
                                    }
                                    // The row's key, as the Song menu shows it.
                                    PlainText {
                                        id: key
                                        objectName: "menuItemKey"
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: text !== ""
                                        text: modelData.shortcut ?? ""
                                        color: Theme.ink
                                        opacity: 0.6
                                    }
                                    onClicked: {
                                        moreMenu.close()
                                        toolbar.commands.runMoreMenuItem(modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
