import QtQuick
import QtQuick.Controls

// The "Song" menu of the menu bar.
Menu {
    id: menu
    property var model: null

    title: "Song"

    MenuItem {
        objectName: "metronomeItem"
        text: "Metronome"
        checkable: true
        checked: menu.model ? menu.model.metronome : false
        onToggled: if (menu.model) menu.model.metronome = checked
    }
    MenuItem {
        objectName: "countInItem"
        text: "Count In"
        checkable: true
        checked: menu.model ? menu.model.countIn : false
        onToggled: if (menu.model) menu.model.countIn = checked
    }
}
