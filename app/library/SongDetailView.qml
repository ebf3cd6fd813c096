import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Dialogs
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Library
import Harmolade.Song

// The detail pane of the selected song: its song screen under a bar with what belongs to the song as a
// file (send it to a phone, save it as a song file, show its folder), and a drop target that takes a
// Guitar Pro file as the song's new tab (the song screen takes it in place). Every state and text comes
// from `detail` (a SongDetail).
Item {
    id: pane
    property SongDetail detail: null
    // The factory of song screens (SongScreenFactory).
    property var screens: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "sendControls"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            spacing: 4

            Item { Layout.fillWidth: true }

            ProgressBar {
                id: sendProgress
                objectName: "sendProgress"
                visible: pane.detail ? pane.detail.sending : false
                Layout.preferredWidth: 90
                from: 0
                to: 1
                value: pane.detail ? pane.detail.sendProgress : 0
                ToolTip.text: pane.detail ? pane.detail.progressTip : ""
                ToolTip.visible: progressHover.hovered
                HoverHandler { id: progressHover }
            }
            ThemedToolButton {
                id: sendButton
                objectName: "sendButton"
                visible: pane.detail ? !pane.detail.sending : false
                enabled: pane.detail ? pane.detail.canExport : false
                text: pane.detail ? pane.detail.sendText : ""
                display: AbstractButton.IconOnly
                icon.source: Icons.source("iphone.and.arrow.forward")
                icon.color: enabled ? Theme.mark : Theme.muted
                opacity: enabled ? 1 : 0.4
                ToolTip.text: text
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onClicked: pane.detail.sendToPhone()
            }
            ThemedToolButton {
                id: songFileButton
                objectName: "songFileButton"
                visible: pane.detail ? !pane.detail.sending : false
                text: pane.detail ? pane.detail.songFileMenuText : ""
                display: AbstractButton.IconOnly
                icon.source: Icons.source("square.and.arrow.up")
                icon.color: Theme.mark
                ToolTip.text: text
                ToolTip.visible: hovered && !songFileMenu.visible  // not over the menu it opened
                ToolTip.delay: 600
                onClicked: songFileMenu.popup(songFileButton, 0, songFileButton.height)
            }
        }

        Loader {
            id: songScreen
            objectName: "songScreen"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: SongScreenView {
                asynchronous: true
                songId: pane.detail ? pane.detail.songId : ""
                screens: pane.screens
            }
        }
    }

    Menu {
        id: songFileMenu
        objectName: "songFileMenu"
        title: pane.detail ? pane.detail.songFileMenuText : ""
        KeyedMenuItem {
            objectName: "saveSongFileItem"
            text: pane.detail ? pane.detail.saveText : ""
            enabled: pane.detail ? pane.detail.canExport : false
            onTriggered: {
                saveDialog.currentFolder = pane.detail.saveFolder
                saveDialog.selectedFile = pane.detail.suggestedSaveFile
                saveDialog.open()
            }
        }
        KeyedMenuItem {
            objectName: "showInFileManagerItem"
            text: pane.detail ? pane.detail.showText : ""
            onTriggered: pane.detail.showInFileManager()
        }
    }

    // A tab dropped anywhere on the pane (over the song screen too).
    DropArea {
        objectName: "tabDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => { drop.accepted = pane.detail ? pane.detail.dropFiles(drop.urls) : false }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: pane.detail ? pane.detail.saveText : ""
        fileMode: FileDialog.SaveFile
        acceptLabel: pane.detail ? pane.detail.saveButtonText : ""
        defaultSuffix: "harmolade"
        nameFilters: pane.detail ? pane.detail.songFileNameFilters : []
        onAccepted: if (pane.detail) pane.detail.saveSongFile(selectedFile)
    }

    // Its title and message are set as it opens: a binding to the pane's message may be brought up to
    // date only after the handler that opens it (once the pane's detail has changed), and the dialog
    // keeps the text it opened with.
    MessageDialog {
        id: failureAlert
        objectName: "detailFailureAlert"
        buttons: MessageDialog.Ok
        onVisibleChanged: if (!visible && pane.detail) pane.detail.clearError()
    }

    Connections {
        target: pane.detail
        function onErrorMessageChanged() {
            if (!pane.detail.hasError) return
            failureAlert.title = pane.detail.errorTitle
            failureAlert.text = pane.detail.errorMessage
            failureAlert.open()
        }
    }
}
