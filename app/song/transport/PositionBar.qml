import QtQuick
import Harmolade.Song

// The compact position bar of the collapsed player panel: the position, the loop, the tricky spans
// and the section starts on the player's clock, 7 high, without thumb, drag or sync points.
ClockReader {
    id: reader

    property var screen: null

    readonly property var panel: screen ? screen.transport.panel : null

    clock: screen ? screen.player.clock : null
    implicitHeight: 7

    Scrubber {
        objectName: "compactScrubber"
        anchors.left: parent.left
        anchors.right: parent.right
        compact: true
        time: reader.time
        duration: reader.screen ? reader.screen.player.duration : 0
        tricky: reader.panel ? reader.panel.trickySpans : []
        loop: reader.screen ? reader.screen.player.loop : null
        sectionStarts: reader.panel ? reader.panel.sectionStarts : []
    }
}
