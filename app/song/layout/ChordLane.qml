import QtQuick
import Harmolade.Words

// The chord lane under the tab: the layout's chart following the screen's clock; a click plays from a chord,
// a long press asks to fix one.
ChordLaneView {
    id: lane
    property var screen: null
    readonly property var layout: screen ? screen.layout : null

    objectName: "chordLane"
    // Kept while the screen goes, until the lane does.
    Binding on chart {
        when: lane.layout !== null
        value: lane.layout ? lane.layout.chordChart : undefined
    }
    clock: screen ? screen.clock : null
    simple: screen ? screen.settings.simpleChords : true
    textScale: screen ? screen.settings.chordSize : 1
    onSeek: time => lane.screen.transport.seekToAudioTime(time)
    onFix: beat => lane.screen.chordsWords.fixChord(beat)
}
