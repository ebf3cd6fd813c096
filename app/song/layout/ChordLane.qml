import QtQuick
import Harmolade.Words

// The chord lane under the tab (its chart given by the layout) following the screen's clock; a click plays from a chord,
// a long press asks to fix one.
ChordLaneView {
    id: lane
    property var screen: null
    readonly property var layout: screen ? screen.layout : null

    objectName: "chordLane"
    clock: screen ? screen.clock : null
    simple: screen ? screen.settings.simpleChords : true
    textScale: screen ? screen.settings.chordSize : 1
    onSeek: time => lane.screen.transport.seekToAudioTime(time)
    onFix: beat => lane.screen.chordsWords.fixChord(beat)
}
