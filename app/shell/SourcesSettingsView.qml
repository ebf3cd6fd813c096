import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The settings of the connected media servers.
// Stand-in until the media-server sources arrive: it says that none can be connected yet.
Pane {
    id: view
    property var sources: null

    padding: 24
    background: Rectangle { color: Theme.ground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            text: "Media Servers"
            font.bold: true
            font.pixelSize: 20
            color: Theme.ink
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.muted
            text: "Connecting Plex, Jellyfin, Emby and Subsonic servers comes in a later version."
        }
        Item { Layout.fillHeight: true }
    }
}
