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
    property bool asynchronous: false
    readonly property alias screen: holder.screen

    QtObject {
        id: holder
        property SongScreen screen: null
        property bool completed: false
        property bool gone: false

        function open() {
            close()
            if (holder.gone || !view.screens || view.songId === "") return
            screen = view.screens.open(view.songId, view)
            if (screen) screen.songAppeared()
        }
        // Another song: the shown one closes now (its player lets the output go for the next one's),
        // and the next opens on the next turn of the event loop, so that neither holds the window.
        function openNext() {
            close()
            Qt.callLater(holder.open)
        }
        function close() {
            if (!screen) return
            const closing = screen
            screen = null
            view.screens.close(closing)
        }
    }

    // The song's views, made once its screen is open, so each binds to the screen as it is made.
    // Made in slices between frames when `asynchronous` (the library window's detail pane): a song
    // that opens keeps the window answering, and the player keeps its clock on screen.
    Loader {
        id: content
        objectName: "songScreenContent"
        anchors.fill: parent
        asynchronous: view.asynchronous
        active: view.screen !== null
        sourceComponent: Item {
            SongToolbar {
                id: toolbar
                objectName: "songToolbar"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: implicitHeight
                screen: view.screen
            }
            SongContent {
                objectName: "songContent"
                anchors.top: toolbar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                screen: view.screen
            }
            TransportSheets { screen: view.screen }
            PracticeSheets { screen: view.screen }
            TabSheets { screen: view.screen }
            ChordsWordsSheets { screen: view.screen }
            VideoSheets { screen: view.screen }
            CommandsLayer { screen: view.screen }
        }
    }

    Binding {
        target: view.Window.window
        when: view.screen !== null && view.Window.window !== null
        property: "title"
        value: view.screen ? view.screen.title : ""
        restoreMode: Binding.RestoreBindingOrValue
    }

    onSongIdChanged: if (holder.completed) holder.openNext()
    onScreensChanged: if (holder.completed) holder.openNext()
    Component.onCompleted: {
        holder.completed = true
        holder.open()
    }
    Component.onDestruction: {
        holder.gone = true
        holder.close()
    }
}
