import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The "Song" menu of the menu bar: each item shows and runs its entry of the menu's model, which
// follows the song screen in front, with its key at the trailing edge.
Menu {
    // Not "menu": inside an item that name is the item's own menu (a submenu's items would read the
    // submenu's).
    id: songMenuView
    property var model: null
    // Read once for each change of the entries; every item looks up its own.
    readonly property var entryMap: model ? model.entryMap : ({})

    // The height of the menu bar it opens from: taller than a small window, the menu is cut to the
    // room below the bar and scrolls, rather than being pushed up over its own title.
    property real barHeight: 0

    title: "Song"
    // Room for the longest entry and its key.
    width: 340
    // The entries of the submenus too, so a disabled one fades.
    delegate: KeyedMenuItem {}
    topMargin: barHeight
    bottomMargin: 0
    // Each opening starts at its first entry.
    onAboutToShow: if (contentItem && contentItem.positionViewAtBeginning) contentItem.positionViewAtBeginning()

    component Entry: KeyedMenuItem {
        id: entry
        property string entryId: ""
        readonly property var entryData: songMenuView.entryMap[entryId]
        objectName: entryId + "Item"
        action: Action {
            text: entry.entryData ? entry.entryData.title : ""
            shortcut: entry.entryData ? entry.entryData.shortcut : ""
            enabled: entry.entryData ? entry.entryData.enabled : false
            onTriggered: if (songMenuView.model) songMenuView.model.trigger(entry.entryId)
        }
    }

    Entry { entryId: "playPause" }
    Entry { entryId: "playFromStart" }
    Entry { entryId: "beatBack" }
    Entry { entryId: "beatForward" }
    Entry { entryId: "barBack" }
    Entry { entryId: "barForward" }
    Entry { entryId: "previousTrack" }
    Entry { entryId: "nextTrack" }
    MenuSeparator {}
    Entry { entryId: "mutePart" }
    Entry { entryId: "loop" }
    Entry { entryId: "markTricky" }
    MenuSeparator {}
    Menu {
        id: speedMenu
        objectName: "speedMenu"
        title: "Speed"
        enabled: songMenuView.entryMap["speed"] ? songMenuView.entryMap["speed"].enabled : false
        // Made once: a change of the song's speed only moves the check.
        Instantiator {
            model: songMenuView.model ? songMenuView.model.speedChoices : []
            delegate: KeyedMenuItem {
                required property var modelData
                text: modelData.title
                checkable: true
                checked: songMenuView.model !== null && songMenuView.model.checkedSpeed === modelData.value
                onTriggered: {
                    songMenuView.model.chooseSpeed(modelData.value)
                    // A click unchecks an item that was checked; the song's speed decides.
                    checked = Qt.binding(() => songMenuView.model !== null && songMenuView.model.checkedSpeed === modelData.value)
                }
            }
            onObjectAdded: (index, object) => speedMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => speedMenu.removeItem(object)
        }
    }
    Menu {
        id: pitchMenu
        objectName: "pitchMenu"
        title: "Pitch"
        enabled: songMenuView.entryMap["pitch"] ? songMenuView.entryMap["pitch"].enabled : false
        // Made once: a change of the song's pitch only moves the check.
        Instantiator {
            model: songMenuView.model ? songMenuView.model.pitchChoices : []
            delegate: KeyedMenuItem {
                required property var modelData
                text: modelData.title
                checkable: true
                checked: songMenuView.model !== null && songMenuView.model.checkedSemitones === modelData.value
                onTriggered: {
                    songMenuView.model.chooseSemitones(modelData.value)
                    // A click unchecks an item that was checked; the song's pitch decides.
                    checked = Qt.binding(() => songMenuView.model !== null && songMenuView.model.checkedSemitones === modelData.value)
                }
            }
            onObjectAdded: (index, object) => pitchMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => pitchMenu.removeItem(object)
        }
    }
    Entry { entryId: "slower" }
    Entry { entryId: "faster" }
    Entry { entryId: "pitchDown" }
    Entry { entryId: "pitchUp" }
    KeyedMenuItem {
        objectName: "metronomeItem"
        text: "Metronome"
        checkable: true
        checked: songMenuView.model ? songMenuView.model.metronome : false
        onToggled: if (songMenuView.model) songMenuView.model.metronome = checked
    }
    KeyedMenuItem {
        objectName: "countInItem"
        text: "Count In"
        checkable: true
        checked: songMenuView.model ? songMenuView.model.countIn : false
        onToggled: if (songMenuView.model) songMenuView.model.countIn = checked
    }
    MenuSeparator {}
    Entry { entryId: "showTab" }
    Entry { entryId: "showChords" }
    Entry { entryId: "showWords" }
    Entry { entryId: "fullScreen" }
    Entry { entryId: "bigger" }
    Entry { entryId: "smaller" }
    Entry { entryId: "actualSize" }
    MenuSeparator {}
    Entry { entryId: "mix" }
    Entry { entryId: "sections" }
    Entry { entryId: "practice" }
    Entry { entryId: "speedTrainer" }
    Entry { entryId: "tuner" }
    MenuSeparator {}
    Entry { entryId: "startSync" }
    Entry { entryId: "lineUpOnWaveform" }
    Entry { entryId: "fixNotes" }
    Entry { entryId: "changeTab" }
}
