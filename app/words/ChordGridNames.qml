import QtQuick
import Harmolade.Shell
import Harmolade.Words

// The chord names of one bar cell (ChordGridModel.cell's "names"), vertically centred in the cell.
// Drawn once as they are and once in `onMark` inside the current-beat mark, whose corner lies at
// (`shiftX`, `shiftY`) in the cell.
Repeater {
    id: names

    property real cellHeight: 0
    property real nameSize: 17
    property bool onMark: false
    property real shiftX: 0
    property real shiftY: 0

    delegate: ChordNameText {
        required property var modelData
        x: modelData.x - names.shiftX
        y: (names.cellHeight - height) / 2 - names.shiftY
        root: modelData.root
        suffix: modelData.suffix
        bass: modelData.bass
        size: names.nameSize
        weight: modelData.continuing ? Font.Normal : Font.DemiBold
        color: names.onMark ? Theme.onMark : modelData.muted ? Theme.muted : Theme.ink
        availableWidth: modelData.width
        minimumScale: 0.4
        Accessible.ignored: true
    }
}
