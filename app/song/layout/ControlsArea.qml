import QtQuick
import Harmolade.Shell
import Harmolade.Notation
import Harmolade.Song

// Under the notation, the first that applies: the sync editor (360 high), the fix panel while notes
// are fixed, a video-only song's control bar, the player panel once the player knows the recording's
// length, else the song's preparation status. Which one is the layout's `controlsArea`.
Rectangle {
    id: area
    property var screen: null
    readonly property var layout: screen ? screen.layout : null
    readonly property string shows: layout ? layout.controlsArea : "none"

    color: shows === "syncEditor" ? Theme.ground : Theme.surface
    implicitHeight: current.item ? current.item.implicitHeight : 0

    Loader {
        id: current
        objectName: "controlsLoader"
        anchors.fill: parent
        sourceComponent: {
            switch (area.shows) {
            case "syncEditor": return syncEditor
            case "fixPanel": return fixPanel
            case "videoControls": return videoControls
            case "playerPanel": return playerPanel
            case "preparationStatus": return preparationStatus
            default: return null
            }
        }
    }

    Component {
        id: syncEditor
        SyncEditorPanel {
            objectName: "syncEditorPanel"
            screen: area.screen
            implicitHeight: area.layout.texts.syncEditorHeight
        }
    }
    Component {
        id: fixPanel
        FixPanel {
            objectName: "fixPanel"
            panelModel: area.layout.fixPanel
        }
    }
    // The video bar, padded 12 points left and right and 10 above and below.
    Component {
        id: videoControls
        Item {
            implicitHeight: bar.implicitHeight + 20
            VideoSongBar {
                id: bar
                objectName: "videoSongBar"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                screen: area.screen
            }
        }
    }
    Component {
        id: playerPanel
        PlayerPanel {
            objectName: "playerPanel"
            screen: area.screen
        }
    }
    Component {
        id: preparationStatus
        PreparationStatus {
            objectName: "preparationStatus"
            screen: area.screen
        }
    }
}
