import QtQuick
import Harmolade.Notation

// Where to get a tab for the song: the three sources of the screen's tab part. The notation area
// shows it for a song without a tab; the change-tab sheet shows it too.
TabSourcesView {
    id: pane
    objectName: "tabSourcesPane"
    property var screen: null

    TabSources { id: noSong }
    sources: pane.screen ? pane.screen.tabs.sources : noSong
}
