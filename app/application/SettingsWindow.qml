import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The settings window: the connected media servers, at a fixed size.
ThemedWindow {
    id: window
    objectName: "settings"
    title: "Settings"
    // A window of its own, not one over the library window: a sheet open there (the find-a-song sheet
    // sends the user here to connect a server) blocks only the library window.
    transientParent: null
    width: 520
    height: 520
    minimumWidth: 520
    minimumHeight: 520
    maximumWidth: 520
    maximumHeight: 520

    property var settings: null

    SourcesSettingsView {
        objectName: "sourcesSettings"
        anchors.fill: parent
        model: window.settings
    }

    // Escape closes it, as it closes every sheet and popup.
    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: window.close()
    }

    onClosing: if (window.settings) window.settings.windowClosed()
}
