import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Dialogs
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Account

// The library window's main view: the songs, and the sheets the menu commands open.
// Stand-in until the library window arrives.
Rectangle {
    id: view
    property var model: null
    property var commands: null
    // The account sheet's state (an AccountSheet) and what its links open with.
    property var accountSheet: null
    property QtObject urlOpener: null
    property QtObject wordsSettings: null
    property QtObject sharedEdits: null

    color: Theme.ground

    ListView {
        id: songs
        objectName: "songList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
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

    // The account button: the address while signed in, else "Account".
    Item {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 44

        AbstractButton {
            id: accountButton
            objectName: "accountButton"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            padding: 6
            enabled: view.accountSheet !== null
            contentItem: RowLayout {
                spacing: 6
                IconImage {
                    source: Icons.source("person.crop.circle")
                    sourceSize: Qt.size(16, 16)
                    color: Theme.muted
                }
                Label {
                    text: view.accountSheet && view.accountSheet.signedIn ? view.accountSheet.email : "Account"
                    font.pixelSize: 13
                    color: Theme.muted
                    opacity: accountButton.down ? 0.6 : 1
                }
            }
            onClicked: accountPopup.open()
        }
    }

    // The account sheet, at least 460 by 480.
    Popup {
        id: accountPopup
        objectName: "accountSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.max(460, Math.min(540, view.width - 40))
        height: Math.max(480, Math.min(680, view.height - 40))
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: Theme.ground; radius: 10; clip: true }
        contentItem: Loader {
            active: accountPopup.visible
            sourceComponent: AccountView {
                model: view.accountSheet
                urlOpener: view.urlOpener
                wordsSettings: view.wordsSettings
                sharedEdits: view.sharedEdits
            }
        }
        onOpened: if (view.accountSheet) view.accountSheet.opened()
        onClosed: if (view.accountSheet) view.accountSheet.closed()
    }

    Connections {
        target: view.accountSheet
        function onDismissRequested() { accountPopup.close() }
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
