import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Library

// The detail pane with no song selected: the mark, "Add your first song" or "Pick a song", what
// Harmolade does with a song, and the two ways to add one. `model` is the library window's state;
// `commands` (AppCommands) opens the find-a-song sheet and the audio-file picker.
Item {
    id: empty
    property LibraryViewModel model: null
    property var commands: null

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 460)
        spacing: 14

        RevaDizMark {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 76
            Layout.preferredHeight: 76
        }
        PlainLabel {
            objectName: "emptyTitle"
            Layout.alignment: Qt.AlignHCenter
            text: empty.model ? empty.model.emptyTitle : ""
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.ink
        }
        PlainLabel {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 380
            Layout.fillWidth: true
            text: empty.model ? empty.model.emptyText : ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: Theme.muted
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            MacPill {
                objectName: "emptyAddSong"
                text: "Add a Song…"
                on: true
                minHeight: 34
                font.pixelSize: 14
                onClicked: if (empty.commands) empty.commands.showFind = true
            }
            MacPill {
                objectName: "emptyAddAudioFile"
                text: "Add Audio File…"
                minHeight: 34
                font.pixelSize: 14
                onClicked: if (empty.commands) empty.commands.pickAudioFile = true
            }
        }
    }
}
