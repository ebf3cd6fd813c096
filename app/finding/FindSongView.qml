import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// The find-a-song sheet: a search field over every place the song may already be, one section of
// hits per place, and the ways to buy it when nothing can be played. `model` is a FindSongModel.
Rectangle {
    id: sheet
    property var model: null
    implicitWidth: 620
    implicitHeight: 520
    width: 620
    height: 520
    color: Theme.ground

    ArrowKeyMonitor {
        onMove: step => { if (sheet.model) sheet.model.moveSelection(step) }
    }

    Component.onCompleted: if (sheet.model) sheet.model.open()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlainLabel {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: sheet.model ? sheet.model.title : ""
            font.bold: true
            color: Theme.ink
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 8
            IconImage {
                source: Icons.source("magnifyingglass")
                sourceSize: Qt.size(18, 18)
                color: Theme.muted
            }
            TextField {
                id: field
                objectName: "findField"
                Layout.fillWidth: true
                placeholderText: "Song or artist, or a YouTube link"
                font.pixelSize: 20
                background: null
                focus: sheet.model ? sheet.model.fieldFocused : false
                text: sheet.model ? sheet.model.query : ""
                onTextEdited: if (sheet.model) sheet.model.query = text
                onAccepted: if (sheet.model) sheet.model.submit()
            }
            BusyIndicator {
                visible: sheet.model ? sheet.model.isSearching : false
                running: visible
                implicitWidth: 20
                implicitHeight: 20
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.tile }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // A typed video link.
            ItemDelegate {
                objectName: "videoRow"
                visible: sheet.model ? sheet.model.showing === "video" : false
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                icon.source: Icons.source("play.rectangle")
                icon.color: Theme.ink
                text: "Add this YouTube video"
                onClicked: sheet.model.addTypedVideo()
            }

            // The hint.
            ColumnLayout {
                visible: sheet.model ? sheet.model.showing === "hint" : true
                anchors.centerIn: parent
                spacing: 10
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: Icons.source("music.magnifyingglass")
                    sourceSize: Qt.size(36, 36)
                    color: Theme.mark
                }
                PlainLabel {
                    objectName: "hintText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 400
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: Theme.muted
                    text: sheet.model ? sheet.model.hint : ""
                }
                ThemedButton {
                    objectName: "connectServerButton"
                    Layout.alignment: Qt.AlignHCenter
                    visible: sheet.model ? sheet.model.showsConnectButton : false
                    text: "Connect Plex, Jellyfin or Navidrome\u2026"
                    onClicked: sheet.model.openSettings()
                }
            }

            // The result list.
            ListView {
                id: results
                objectName: "resultList"
                visible: sheet.model ? sheet.model.showing === "results" : false
                anchors.fill: parent
                clip: true
                model: sheet.model ? sheet.model.rows : null
                delegate: FindSongRow {
                    required property var model
                    required property int index
                    width: ListView.view.width
                    kind: model.kind
                    title: model.title
                    subtitle: model.subtitle
                    detail: model.detail
                    trailing: model.trailing
                    symbol: model.symbol
                    artworkURL: model.artworkURL
                    unavailable: model.unavailable
                    opensSong: model.opensSong
                    chosen: model.chosen
                    rowEnabled: model.rowEnabled
                    adding: model.adding
                    progress: model.progress
                    onActivated: sheet.model.activateRow(index)
                }
                Connections {
                    target: sheet.model
                    function onChosenChanged() {
                        const row = sheet.model.rows.indexOf(sheet.model.chosen)
                        if (row >= 0) results.positionViewAtIndex(row, ListView.Contain)
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.tile }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 0
            ThemedButton {
                objectName: "musicSourcesButton"
                text: "Music Sources\u2026"
                onClicked: sheet.model.openSettings()
            }
            PlainLabel {
                Layout.leftMargin: 8
                visible: sheet.model ? !sheet.model.replacing : true
                text: "Have an audio file?"
                font.pixelSize: 11
                color: Theme.muted
            }
            ThemedButton {
                visible: sheet.model ? !sheet.model.replacing : true
                flat: true
                text: "Import it"
                onClicked: sheet.model.importAudioFile()
            }
            Item { Layout.fillWidth: true }
            ThemedButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: sheet.model.cancel()
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: if (sheet.model) sheet.model.cancel()
    }

    Dialog {
        id: errorAlert
        title: "Couldn't add the song"
        anchors.centerIn: parent
        // A width of its own: sized by its one button, the dialog and its button row measure each other.
        width: Math.min(420, sheet.width - 40)
        modal: true
        visible: sheet.model ? sheet.model.error !== "" : false
        standardButtons: Dialog.Ok
        PlainLabel {
            width: errorAlert.availableWidth
            wrapMode: Text.Wrap
            text: sheet.model ? sheet.model.error : ""
        }
        onClosed: if (sheet.model) sheet.model.clearError()
    }
}
