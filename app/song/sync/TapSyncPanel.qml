import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// The row shown over the notation page while a tap sync waits for its note: what to do, the
// automatic line-up, the waveform editor and Cancel. The song screen frames and places it.
RowLayout {
    id: panel

    property var screen: null
    readonly property var sync: screen ? screen.sync : null
    readonly property var texts: sync ? sync.texts : ({})

    spacing: 8

    PlainLabel {
        objectName: "tapSyncText"
        text: panel.texts.tapTheNote ?? ""
        color: Theme.ink
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Item { Layout.fillWidth: true }
    MacPill {
        objectName: "tapSyncAuto"
        text: panel.texts.auto ?? ""
        enabled: panel.sync ? !panel.sync.autoSyncing : false
        focusPolicy: Qt.NoFocus
        onClicked: panel.sync.autoSyncFromTapPanel()
    }
    MacPill {
        objectName: "tapSyncWaveform"
        display: AbstractButton.IconOnly
        icon.source: Icons.source(panel.texts.waveformSymbol ?? "waveform")
        focusPolicy: Qt.NoFocus
        Accessible.name: panel.texts.lineUpOnWaveform ? panel.texts.lineUpOnWaveform.title : ""
        ToolTip.visible: hovered
        ToolTip.text: Accessible.name
        ToolTip.delay: 700
        onClicked: panel.sync.lineUpOnWaveform()
    }
    MacPill {
        objectName: "tapSyncCancel"
        text: panel.texts.cancel ?? ""
        focusPolicy: Qt.NoFocus
        onClicked: panel.sync.cancelTapSync()
    }
}
