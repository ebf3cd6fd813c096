import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Harmolade.Shell
import Harmolade.Input

// The library window's main view: the songs, and the sheets the menu commands open.
// Stand-in until the library window arrives.
Rectangle {
    id: view
    property var model: null
    property var commands: null

    color: Theme.ground

    ListView {
        id: songs
        objectName: "songList"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        model: view.model ? view.model.rows : []
        currentIndex: view.model ? view.model.openedRow : -1
        delegate: ItemDelegate {
            required property string modelData
            required property int index
            width: ListView.view.width
            text: modelData
            highlighted: ListView.isCurrentItem
        }
    }

    Label {
        anchors.centerIn: parent
        visible: songs.count === 0
        text: view.model ? view.model.emptyText : ""
        color: Theme.muted
    }

    // Each sheet opens when its command's flag turns true and sets it back to false when it closes.
    Connections {
        target: view.commands
        function onShowFindChanged() { if (view.commands.showFind) findSheet.open() }
        function onPickAudioFileChanged() { if (view.commands.pickAudioFile) audioPicker.open() }
        function onShowKeysChanged() { if (view.commands.showKeys) keysSheet.show() }
    }

    Dialog {
        id: findSheet
        objectName: "findSheet"
        title: "Add a Song"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Close
        Label { text: "Finding songs comes in a later version. Add an audio file instead." }
        onClosed: if (view.commands) view.commands.showFind = false
    }

    // A modal window over the library window.
    KeysSheet {
        id: keysSheet
        objectName: "keysSheet"
        onVisibleChanged: if (!visible && view.commands) view.commands.showKeys = false
    }

    FileDialog {
        id: audioPicker
        title: "Add an Audio File"
        nameFilters: ["Audio files (*.mp3 *.m4a *.aac *.wav *.aif *.aiff *.flac *.ogg *.opus *.caf)"]
        onAccepted: if (view.model) view.model.addPickedFile(selectedFile)
        onVisibleChanged: if (!visible && view.commands) view.commands.pickAudioFile = false
    }

    Component.onCompleted: {
        if (!view.commands) return
        if (view.commands.showFind) findSheet.open()
        if (view.commands.pickAudioFile) audioPicker.open()
        if (view.commands.showKeys) keysSheet.show()
    }
}
