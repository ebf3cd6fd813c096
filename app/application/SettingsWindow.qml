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
    width: placement.width
    height: placement.height
    minimumWidth: width
    minimumHeight: height
    maximumWidth: width
    maximumHeight: height

    property var settings: null
    // The library window: it opens centred over it, below its menu bar, as the sheets do.
    property Window over: null

    SheetPlacement {
        id: placement
        sheetWindow: window
        owner: window.over
        preferredWidth: 520
        preferredHeight: 520
    }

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
