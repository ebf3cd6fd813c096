import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Dialogs
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Account
import Harmolade.Library
import Harmolade.Notation
import Harmolade.Practice
import Harmolade.Sync

// The library window's content: a sidebar with the searchable song list, its menus and a bottom bar,
// and a detail pane with the selected song (or the empty view). Sheets are modal windows over the
// library window (the account sheet a modal pane within it); files dropped anywhere on it are added. Every state and decision lives in `model`
// (a LibraryViewModel); the menu commands reach the sheets through `commands` (AppCommands).
Rectangle {
    id: view
    property LibraryViewModel model: null
    property var commands: null
    // The factory of song screens for the detail pane.
    property var screens: null
    // Where the song screen asks for the sidebar to be shown or hidden (Ctrl+B).
    property QtObject songCommandsKey: null
    // The account sheet's state (an AccountSheet), and the sheet's content as the application assembles it.
    property var accountSheet: null
    property Component accountView: null
    // Makes the find-a-song sheet's models (a FindSongSheets).
    property QtObject findSongs: null
    // The arrival banner's state (a LibrarySyncRowModel).
    property QtObject syncRow: null

    // The caption text size.
    readonly property int captionSize: 11

    color: Theme.ground

    // Files dropped on the window (the song pane takes its own drops of tabs).
    DropArea {
        objectName: "windowDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (!view.model) return
            drop.accepted = view.model.openDropped(drop.urls)
        }
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: Rectangle {
            implicitWidth: 1
            color: Theme.raised
        }

        Rectangle {
            id: sidebar
            objectName: "sidebar"
            Connections {
                target: view.songCommandsKey
                function onSidebarToggleRequested() { sidebar.visible = !sidebar.visible }
            }
            SplitView.minimumWidth: 280
            SplitView.preferredWidth: 300
            SplitView.maximumWidth: 420
            color: Theme.ground

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // The sidebar's tool bar: the order and the ways to add a song.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 10
                    Layout.rightMargin: 6
                    Layout.topMargin: 6
                    spacing: 2

                    SearchField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: view.model ? view.model.searchPrompt : ""
                        text: view.model ? view.model.query : ""
                        onTextEdited: if (view.model) view.model.query = text
                    }
                    ThemedToolButton {
                        id: sortButton
                        objectName: "sortButton"
                        text: "Sort"
                        display: AbstractButton.IconOnly
                        icon.source: Icons.source("arrow.up.arrow.down")
                        icon.color: Theme.mark
                        ToolTip.text: text
                        // Not over the menu it opened.
                        ToolTip.visible: hovered && !sortMenu.visible
                        ToolTip.delay: 600
                        onClicked: sortMenu.popup(sortButton, 0, sortButton.height)
                    }
                    ThemedToolButton {
                        id: addButton
                        objectName: "addSongButton"
                        text: "Add Song"
                        display: AbstractButton.IconOnly
                        icon.source: Icons.source("plus")
                        icon.color: Theme.mark
                        ToolTip.text: text
                        // Not over the menu it opened.
                        ToolTip.visible: hovered && !addMenu.visible
                        ToolTip.delay: 600
                        onClicked: addMenu.popup(addButton, 0, addButton.height)
                    }
                }

                ListView {
                    id: songList
                    objectName: "songList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.topMargin: 6
                    clip: true
                    reuseItems: true
                    keyNavigationEnabled: false
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.model ? view.model.list : null
                    ScrollBar.vertical: ScrollBar {
                        onPressedChanged: if (!pressed) songList.keepTop = songList.atYBeginning
                    }

                    // A list read from the top stays read from the top, grouping control included, when the
                    // rows are rebuilt or the control above them appears (neither moves the view by itself).
                    property bool keepTop: true
                    function followTop() { if (keepTop) positionViewAtBeginning() }
                    onMovementEnded: keepTop = atYBeginning
                    Connections {
                        target: songList.model
                        function onModelReset() { songList.followTop() }
                    }

                    Keys.onUpPressed: if (view.model) view.model.selectAdjacent(-1)
                    Keys.onDownPressed: if (view.model) view.model.selectAdjacent(1)

                    header: Column {
                        width: songList.width
                        spacing: 0
                        onHeightChanged: songList.followTop()

                        // "Group": the list's grouping, only while there are songs.
                        Item {
                            objectName: "groupingControl"
                            width: parent.width
                            height: visible ? groupRow.implicitHeight + 12 : 0
                            visible: view.model ? view.model.showsGrouping : false

                            Row {
                                id: groupRow
                                anchors.centerIn: parent
                                spacing: 0
                                Accessible.role: Accessible.PageTabList
                                Accessible.name: "Group"

                                Repeater {
                                    model: view.model ? view.model.groupings : []
                                    delegate: AbstractButton {
                                        id: segment
                                        required property string modelData
                                        required property int index
                                        objectName: "group" + modelData
                                        text: modelData
                                        checkable: true
                                        checked: view.model ? view.model.grouping === modelData : false
                                        padding: 5
                                        leftPadding: 10
                                        rightPadding: 10
                                        background: Rectangle {
                                            radius: 6
                                            color: segment.checked ? Theme.raised : Theme.surface
                                        }
                                        contentItem: PlainLabel {
                                            text: segment.text
                                            font.pixelSize: 12
                                            font.weight: segment.checked ? Font.DemiBold : Font.Normal
                                            color: segment.checked ? Theme.ink : Theme.muted
                                            horizontalAlignment: Text.AlignHCenter
                                        }
                                        onClicked: {
                                            if (view.model) view.model.grouping = modelData
                                            checked = Qt.binding(() => view.model ? view.model.grouping === modelData : false)
                                        }
                                    }
                                }
                            }
                        }
                        TourPrompt { width: parent.width; offer: view.model ? view.model.tour : null }
                        LibrarySyncRow { width: parent.width; model: view.syncRow }
                    }

                    delegate: Item {
                        id: entry
                        required property int index
                        required property string kind
                        required property string text
                        required property var row
                        required property string songId
                        readonly property bool selected: kind === "song" && view.model !== null && view.model.selection === songId

                        width: ListView.view.width
                        height: shown.item ? shown.item.implicitHeight : 0

                        Loader {
                            id: shown
                            width: parent.width
                            sourceComponent: {
                                switch (entry.kind) {
                                case "header": return header
                                case "footer": return footer
                                case "suggestion": return suggestion
                                case "incoming": return incoming
                                default: return song
                                }
                            }
                        }

                        Component {
                            id: header
                            PlainLabel {
                                topPadding: 12
                                bottomPadding: 4
                                leftPadding: 14
                                rightPadding: 14
                                text: entry.text
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.muted
                                elide: Text.ElideRight
                            }
                        }
                        Component {
                            id: footer
                            PlainLabel {
                                topPadding: 4
                                bottomPadding: 8
                                leftPadding: 14
                                rightPadding: 14
                                text: entry.text
                                textFormat: Text.PlainText
                                font.pixelSize: view.captionSize
                                color: Theme.muted
                                wrapMode: Text.WordWrap
                            }
                        }
                        Component {
                            id: suggestion
                            ItemDelegate {
                                objectName: "suggestionRow"
                                implicitHeight: 64
                                padding: 8
                                leftPadding: 10
                                rightPadding: 10
                                background: Rectangle { color: parent.down ? Theme.raised : "transparent"; radius: 8 }
                                contentItem: SuggestionRow { row: entry.row }
                                onClicked: if (view.model) view.model.suggestionTapped(entry.index)
                            }
                        }
                        Component {
                            id: incoming
                            Item {
                                implicitHeight: 64
                                IncomingRow {
                                    anchors.fill: parent
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 10
                                    row: entry.row
                                }
                            }
                        }
                        Component {
                            id: song
                            ItemDelegate {
                                objectName: "songRow"
                                implicitHeight: 64
                                padding: 8
                                leftPadding: 10
                                rightPadding: 10
                                highlighted: entry.selected
                                background: Rectangle {
                                    radius: 8
                                    color: entry.selected ? Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.22)
                                                          : (parent.hovered ? Theme.surface : "transparent")
                                }
                                contentItem: SongRow { row: entry.row }
                                onClicked: if (view.model) view.model.select(entry.songId)
                                RightClickCatcher {
                                    anchors.fill: parent
                                    onAction: {
                                        rowMenu.songId = entry.songId
                                        rowMenu.popup()
                                    }
                                }
                            }
                        }
                    }
                }

                // The bottom bar: the account button, then the tour button.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 10
                    spacing: 6

                    AbstractButton {
                        id: accountButton
                        objectName: "accountButton"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: view.model ? view.model.accountText : "Account"
                        padding: 4
                        contentItem: RowLayout {
                            spacing: 6
                            IconImage {
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                                sourceSize: Qt.size(16, 16)
                                source: Icons.source("person.crop.circle")
                                color: Theme.muted
                            }
                            PlainLabel {
                                Layout.fillWidth: true
                                text: accountButton.text
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: Theme.muted
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                opacity: accountButton.down ? 0.6 : 1
                            }
                        }
                        onClicked: if (view.model) view.model.showingAccount = true
                    }
                    TourButton { offer: view.model ? view.model.tour : null }
                }
            }
        }

        Item {
            id: detailPane
            objectName: "detailPane"
            SplitView.fillWidth: true

            Loader {
                id: detailContent
                anchors.fill: parent
                sourceComponent: view.model && view.model.detail ? songDetail : emptyLibrary
            }
            Component {
                id: songDetail
                SongDetailView {
                    detail: view.model ? view.model.detail : null
                    screens: view.screens
                }
            }
            Component {
                id: emptyLibrary
                EmptyLibraryView {
                    model: view.model
                    commands: view.commands
                }
            }
        }
    }

    Menu {
        id: sortMenu
        objectName: "sortMenu"
        title: "Sort"
        delegate: KeyedMenuItem {}
        Menu {
            id: sortByMenu
            objectName: "sortByMenu"
            title: "Sort By"
            Instantiator {
                model: view.model ? view.model.sorts : []
                delegate: KeyedMenuItem {
                    required property string modelData
                    text: modelData
                    checkable: true
                    checked: view.model ? view.model.sort === modelData : false
                    onTriggered: if (view.model) view.model.sort = modelData
                }
                onObjectAdded: (index, object) => sortByMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => sortByMenu.removeItem(object)
            }
        }
    }

    Menu {
        id: addMenu
        objectName: "addSongMenu"
        title: "Add Song"
        // The File menu's keys for the same commands.
        KeyedMenuItem {
            text: "Add a Song…"
            keyText: "Ctrl+N"
            onTriggered: if (view.commands) view.commands.showFind = true
        }
        KeyedMenuItem {
            text: "Audio File…"
            keyText: "Ctrl+O"
            onTriggered: if (view.commands) view.commands.pickAudioFile = true
        }
    }

    // A song row's menu.
    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property string songId: ""
        KeyedMenuItem {
            text: "Edit Info…"
            onTriggered: if (view.model) view.model.editInfo(rowMenu.songId)
        }
        KeyedMenuItem {
            text: "Show in file manager"
            onTriggered: if (view.model) view.model.showInFileManager(rowMenu.songId)
        }
        MenuSeparator {}
        KeyedMenuItem {
            text: "Delete"
            onTriggered: if (view.model) view.model.deleteSong(rowMenu.songId)
        }
    }

    // The keys go to the song once a song is picked, not to the search field.
    Connections {
        target: view.model
        function onClearFocusRequested() { view.forceActiveFocus() }
        function onSelectionChanged() {
            if (view.model.selectedRow < 0) return
            songList.positionViewAtIndex(view.model.selectedRow, ListView.Contain)
            songList.keepTop = songList.atYBeginning
        }
        function onShowingAccountChanged() { if (view.model.showingAccount) accountPopup.open() }
        function onImportErrorChanged() { if (view.model.importError !== "") importErrorAlert.open() }
        function onDeleteErrorChanged() { if (view.model.deleteError !== "") deleteErrorAlert.open() }
        function onImporterFailureChanged() { if (view.model.importerFailure !== "") failureAlert.open() }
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
        // Escape reaches the sheet only while it has the focus.
        focus: true
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: Theme.ground; radius: 10; clip: true }
        contentItem: Loader {
            active: accountPopup.visible && view.accountSheet !== null
            sourceComponent: view.accountView
        }
        onOpened: if (view.accountSheet) view.accountSheet.opened()
        onClosed: {
            if (view.accountSheet) view.accountSheet.closed()
            if (view.model) view.model.showingAccount = false
        }
    }

    Connections {
        target: view.accountSheet
        function onDismissRequested() { accountPopup.close() }
    }

    // Each sheet opens when its command's flag turns true and sets it back to false when it closes.
    // The sheet windows are bound to their flags rather than shown by a call: a window over a library
    // window that is not on screen yet applies its declared visibility once that window shows, and
    // would close again a sheet opened meanwhile by show().
    Connections {
        target: view.commands
        function onPickAudioFileChanged() { if (view.commands.pickAudioFile) audioPicker.open() }
    }

    FindSongView {
        id: findSheet
        objectName: "findSheet"
        visible: view.commands ? view.commands.showFind : false
        findSongs: view.findSongs
        initialQuery: view.model ? view.model.findQuery : ""
        onPicked: songId => { if (view.model) view.model.findPicked(songId) }
        onVisibleChanged: if (!visible && view.model) view.model.findClosed()
    }

    KeysSheet {
        id: keysSheet
        objectName: "keysSheet"
        visible: view.commands ? view.commands.showKeys : false
        onVisibleChanged: if (!visible && view.commands) view.commands.showKeys = false
    }

    FileDialog {
        id: audioPicker
        objectName: "audioPicker"
        title: "Add an Audio File"
        fileMode: FileDialog.OpenFiles
        nameFilters: view.model ? view.model.audioNameFilters : []
        onAccepted: if (view.model) view.model.addAudioFiles(selectedFiles)
        onVisibleChanged: if (!visible && view.commands) view.commands.pickAudioFile = false
    }

    EditSongInfoView {
        id: editSheet
        objectName: "editSheet"
        info: view.model ? view.model.editing : null
        visible: info !== null
        onVisibleChanged: if (!visible && view.model) view.model.editingClosed()
    }

    InstrumentQuestion {
        id: instrumentQuestion
        objectName: "instrumentQuestion"
        model: view.model ? view.model.instrumentQuestion : null
        visible: view.model ? view.model.askingInstrument : false
        onVisibleChanged: if (!visible && view.model) view.model.instrumentQuestionClosed()
    }

    MessageDialog {
        id: importErrorAlert
        objectName: "importErrorAlert"
        title: "Couldn't add that song"
        text: view.model ? view.model.importError : ""
        buttons: MessageDialog.Ok
        onVisibleChanged: if (!visible && view.model) view.model.clearImportError()
    }

    MessageDialog {
        id: deleteErrorAlert
        objectName: "deleteErrorAlert"
        title: "Couldn't delete the song"
        text: view.model ? view.model.deleteError : ""
        buttons: MessageDialog.Ok
        onVisibleChanged: if (!visible && view.model) view.model.clearDeleteError()
    }

    // Song files and tabs that could not be added, one line for each; closing the alert clears them.
    // A dialog whose text follows the model while it shows (a message dialog keeps the text it opened
    // with), so a file refused after the alert opened joins it.
    Dialog {
        id: failureAlert
        objectName: "failureAlert"
        property string text: view.model ? view.model.importerFailure : ""
        title: view.model ? view.model.importerFailureTitle : ""
        anchors.centerIn: parent
        // A width of its own: sized by its one button, the dialog and its button row measure each other.
        width: Math.min(480, view.width - 40)
        modal: true
        standardButtons: Dialog.Ok
        PlainLabel {
            objectName: "failureText"
            width: failureAlert.availableWidth
            wrapMode: Text.Wrap
            text: failureAlert.text
        }
        onClosed: if (view.model) view.model.clearImporterFailure()
    }

    Component.onCompleted: {
        if (view.model) {
            view.model.viewShown()
            if (view.model.importerFailure !== "") failureAlert.open()
            if (view.model.importError !== "") importErrorAlert.open()
        }
        if (view.commands && view.commands.pickAudioFile) audioPicker.open()
    }
}
