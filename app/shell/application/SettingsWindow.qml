import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// The settings window: the connected media servers.
ThemedWindow {
    id: window
    objectName: "settings"
    title: "Settings"
    width: 560
    height: 420
    minimumWidth: 480
    minimumHeight: 320

    property var sources: null

    SourcesSettingsView {
        anchors.fill: parent
        sources: window.sources
    }
}
