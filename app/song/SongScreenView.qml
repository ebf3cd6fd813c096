import QtQuick
import QtQuick.Window
import Harmolade.Shell
import Harmolade.Song

// The song screen of the song with `songId`: its content, and each part's sheets and layers over it.
// The screen comes from the application's factory (`screens`) when the view is made, is shown at once,
// and closes and goes with the view (or when another song is given). While it is shown, the window
// hosting it is titled with the song's title.
Item {
    id: view
    property string songId: ""
    property var screens: null
    readonly property alias screen: holder.screen

    QtObject {
        id: holder
        property SongScreen screen: null
        property bool completed: false

        function open() {
            close()
            if (!view.screens || view.songId === "") return
            screen = view.screens.open(view.songId, view)
            if (screen) screen.songAppeared()
        }
        function close() {
            if (!screen) return
            const closing = screen
            screen = null
            view.screens.close(closing)
        }
    }

    SongContent {
        objectName: "songContent"
        anchors.fill: parent
        screen: view.screen
    }
    TransportSheets { screen: view.screen }
    PracticeSheets { screen: view.screen }
    TabSheets { screen: view.screen }
    ChordsWordsSheets { screen: view.screen }
    VideoSheets { screen: view.screen }
    CommandsLayer { screen: view.screen }

    Binding {
        target: view.Window.window
        when: view.screen !== null && view.Window.window !== null
        property: "title"
        value: view.screen ? view.screen.title : ""
        restoreMode: Binding.RestoreBindingOrValue
    }

    onSongIdChanged: if (holder.completed) holder.open()
    onScreensChanged: if (holder.completed) holder.open()
    Component.onCompleted: {
        holder.completed = true
        holder.open()
    }
    Component.onDestruction: holder.close()
}
