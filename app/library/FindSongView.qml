import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Finding as Finding

// The add-a-song sheet: a modal window over the library window holding the find-a-song sheet, which
// searches for a song and adds the one picked, then reports its library id through `picked` (also
// when the add finishes after the window closed).
ThemedWindow {
    id: sheet
    // The first text of the search field.
    property string initialQuery: ""
    // Makes each opening's model (a FindSongSheets).
    property QtObject findSongs: null
    signal picked(string songId)

    title: "Add a Song"
    flags: Qt.Dialog
    modality: Qt.WindowModal
    width: placement.width
    height: placement.height
    minimumWidth: width
    minimumHeight: height
    SheetPlacement {
        id: placement
        sheetWindow: sheet
        preferredWidth: 620
        preferredHeight: 520
    }

    // A new sheet, with a model of its own, each time the window opens.
    Loader {
        id: content
        anchors.fill: parent
        active: sheet.visible && sheet.findSongs !== null
        sourceComponent: Finding.FindSongView {
            id: findView
            model: sheet.findSongs ? sheet.findSongs.make(findView, "", sheet.initialQuery) : null
        }
    }

    Connections {
        target: content.item ? content.item.model : null
        function onDismissRequested() { sheet.close() }
    }
    Connections {
        target: sheet.findSongs
        function onPicked(songId) { sheet.picked(songId) }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: sheet.findSongs === null
        onActivated: sheet.close()
    }
}
