import QtQuick
import Harmolade.Input

// The song screen's key monitor and its keys sheet. Every key press of the window reaches the
// screen's commands first; what they leave goes on to the menus and the focused control.
Item {
    id: layer
    property var screen: null
    readonly property var commands: screen ? screen.commands : null

    SongKeyMonitor {
        objectName: "songKeyMonitor"
        handler: layer.commands
    }

    KeysSheet {
        objectName: "songKeysSheet"
        visible: layer.commands ? layer.commands.showingKeys : false
        onVisibleChanged: if (!visible && layer.commands) layer.commands.showingKeys = false
    }
}
