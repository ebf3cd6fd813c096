import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The menu that chooses what the song screen shows (tab, chords or words). Its label is the caller's
// (`contentItem`, built from `title`, the current mode's title); the menu holds the picker titled
// "Show" with one entry per mode the song offers.
AbstractButton {
    id: menuButton
    property var screen: null
    readonly property var layout: screen ? screen.layout : null
    readonly property string title: layout ? layout.contentModeTitle : ""
    readonly property var texts: layout ? layout.texts : ({})

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    background: null
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: layout ? layout.contentModeAccessibleName : ""
    Accessible.description: texts.modeMenuHint ?? ""

    onClicked: picker.popup(menuButton, 0, menuButton.height)

    Menu {
        id: picker
        objectName: "contentModePicker"
        title: menuButton.texts.modePickerTitle ?? ""

        Instantiator {
            model: menuButton.layout ? menuButton.layout.contentModeEntries : []
            delegate: KeyedMenuItem {
                required property var modelData
                objectName: "mode_" + modelData.mode
                text: modelData.title
                icon.source: Icons.source(modelData.symbol)
                checkable: true
                checked: menuButton.screen ? menuButton.screen.contentMode === modelData.mode : false
                onTriggered: menuButton.layout.showContent(modelData.mode)
            }
            onObjectAdded: (index, item) => picker.insertItem(index, item)
            onObjectRemoved: (index, item) => picker.removeItem(item)
        }
    }
}
