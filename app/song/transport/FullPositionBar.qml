import QtQuick
import Harmolade.Song

// The position bar of the open player panel, on the player's clock: while the user drags it shows
// the dragged time (the screen's scrubbing) and seeks the player on release.
ClockReader {
    id: reader

    property var screen: null

    readonly property var transport: screen ? screen.transport : null
    readonly property var panel: transport ? transport.panel : null

    clock: screen ? screen.player.clock : null
    implicitHeight: 30

    Scrubber {
        objectName: "scrubber"
        anchors.left: parent.left
        anchors.right: parent.right
        time: reader.transport && reader.transport.scrubbing !== undefined ? reader.transport.scrubbing : reader.time
        duration: reader.screen ? reader.screen.player.duration : 0
        tricky: reader.panel ? reader.panel.trickySpans : []
        loop: reader.screen ? reader.screen.player.loop : null
        syncPoints: reader.panel ? reader.panel.syncPoints : []
        sectionStarts: reader.panel ? reader.panel.sectionStarts : []
        onScrubbed: (time) => { if (reader.transport) reader.transport.scrubbing = time }
        onSeek: (time) => { if (reader.panel) reader.panel.seek(time) }
    }
}
