import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Harmolade.Shell
import Harmolade.Account
import Harmolade.Library
import Harmolade.Notation
import Harmolade.Song

// The library window: the sign-in gate around the library view, the menus, and the settings window.
ThemedWindow {
    id: window
    objectName: "library"
    title: "Harmolade"
    width: 1100
    height: 720
    minimumWidth: 900
    minimumHeight: 600
    visible: true

    property var app: null
    readonly property var gate: app ? app.gate : null
    readonly property var menus: app ? app.menus : null
    readonly property var updater: app ? app.updater : null

    menuBar: MenuBar {
        // Qt Quick's bar stays armed when a menu closes by itself (Escape) while the pointer rests on
        // its title: the title stays lit, hovering opens the next menu and the click meant to open it
        // closes it. Such a title is triggered once more, which the bar takes as closing its menu.
        delegate: MenuBarItem {
            id: title
            // A click on this title that closes its open menu: the bar's own closing, nothing to mend.
            property bool closingByClick: false
            onTriggered: closingByClick = menu !== null && menu.visible
            Connections {
                target: title.menu
                function onClosed() {
                    const byClick = title.closingByClick
                    title.closingByClick = false
                    if (!byClick && title.highlighted && title.hovered) title.triggered()
                }
            }
        }
        Menu {
            objectName: "fileMenu"
            // Room for the keys at the trailing edge.
            width: 280
            title: "&File"
            delegate: KeyedMenuItem {}
            Action {
                text: "Add a Song…"
                shortcut: "Ctrl+N"
                onTriggered: if (window.menus) window.menus.addSong()
            }
            Action {
                text: "Add an Audio File…"
                shortcut: "Ctrl+O"
                onTriggered: if (window.menus) window.menus.addAudioFile()
            }
            MenuSeparator {}
            Action {
                text: "Settings…"
                shortcut: "Ctrl+,"
                onTriggered: if (window.menus) window.menus.openSettings()
            }
            MenuSeparator {}
            Action {
                text: "Quit"
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        SongMenuView {
            objectName: "songMenu"
            model: window.app ? window.app.songMenu : null
            barHeight: window.menuBar ? window.menuBar.height : 0
        }
        Menu {
            objectName: "helpMenu"
            // Room for the keys at the trailing edge.
            width: 280
            title: "&Help"
            delegate: KeyedMenuItem {}
            Action {
                text: "Keys"
                shortcut: "Ctrl+/"
                onTriggered: if (window.menus) window.menus.showKeys()
            }
            // Entries whose page the build leaves blank are not in the menu at all.
            KeyedMenuItem {
                objectName: "supportItem"
                text: "Harmolade Support"
                visible: window.menus ? window.menus.supportEnabled : false
                height: visible ? implicitHeight : 0
                onTriggered: window.menus.openSupport()
            }
            KeyedMenuItem {
                objectName: "privacyPolicyItem"
                text: "Privacy Policy"
                visible: window.menus ? window.menus.privacyEnabled : false
                height: visible ? implicitHeight : 0
                onTriggered: window.menus.openPrivacyPolicy()
            }
            MenuSeparator {}
            Action {
                text: "Check for Updates…"
                onTriggered: if (window.menus) window.menus.checkForUpdates()
            }
        }
    }

    // The content lives until the window closes: closing it closes the open song (its player stops and
    // its practice is saved) and cancels the start-up sequence; showing the window again starts afresh.
    property bool contentShown: true
    Loader {
        id: content
        objectName: "gateContent"
        anchors.fill: parent
        active: window.contentShown
        sourceComponent: window.gate && window.gate.open ? libraryContent : signInContent
    }

    Component {
        id: libraryContent
        Item {
            LibraryView {
                objectName: "libraryView"
                anchors.fill: parent
                model: window.app ? window.app.libraryView : null
                commands: window.app ? window.app.commands : null
                screens: window.app ? window.app.songScreens : null
                songCommandsKey: window.app ? window.app.songCommandsKey : null
                accountSheet: window.app ? window.app.accountSheet : null
                accountView: Component {
                    AccountSheetView {
                        model: window.app ? window.app.accountSheet : null
                        urlOpener: window.app ? window.app.urlOpener : null
                        instrumentPicker: window.app ? window.app.instrumentPicker : null
                        wordsSettings: window.app ? window.app.wordsSettings : null
                        sharedEdits: window.app ? window.app.sharedEdits : null
                    }
                }
                syncRow: window.app ? window.app.syncRow : null
                findSongs: window.app ? window.app.findSongs : null
            }
            // The question which song an arriving tab is for, over the whole library.
            ArrivingTabPromptView {
                anchors.fill: parent
                prompt: window.app ? window.app.arrivingTab : null
            }
        }
    }

    Component {
        id: signInContent
        SignInView {
            objectName: "signInView"
            model: window.app ? window.app.signIn : null
        }
    }

    MessageDialog {
        id: updateMessage
        title: "Check for Updates"
        text: window.updater ? window.updater.message : ""
        buttons: window.updater && window.updater.canOpenUpdate ? (MessageDialog.Open | MessageDialog.Close) : MessageDialog.Ok
        onButtonClicked: function (button, role) {
            if (button === MessageDialog.Open && window.updater) window.updater.openUpdate()
        }
    }

    Connections {
        target: window.updater
        function onStateChanged() {
            if (!window.updater.checking && window.updater.message !== "") updateMessage.open()
        }
    }

    Connections {
        target: window.app
        function onRaiseRequested() {
            window.show()
            window.raise()
            window.requestActivate()
            if (window.contentShown) return
            window.contentShown = true
            if (window.app) window.app.windowShown()
        }
    }

    // Held by a property rather than declared as a child: a window declared in this one becomes its
    // transient child, and a sheet open over the library window (the find-a-song sheet sends the
    // user here to connect a server) would then block the settings too.
    property Window settingsWindow: SettingsWindow {
        over: window
        settings: window.app ? window.app.sourcesSettings : null
        visible: window.menus ? window.menus.settingsShown : false
        onClosing: if (window.menus) window.menus.settingsShown = false
    }

    // The gate reads the secret store again whenever the window comes back to the front.
    onActiveChanged: if (active && window.gate) window.gate.evaluate()
    Component.onCompleted: if (window.app) window.app.windowShown()
    onClosing: {
        window.contentShown = false
        if (window.app) window.app.windowClosed()
    }
}
