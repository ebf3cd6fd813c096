import QtQuick
import Harmolade.Shell
import Harmolade.Words

// The chord name of one piece of the chord sheet: semibold where the chord is struck, regular where it
// carries on; `mark`, or `muted` for a continuing chord or no chord; `onMark` on a `mark` patch while it
// is the chord sounding on the current line. A piece without a chord is an empty 1 × 1 box.
Item {
    id: cell

    property ChordSheetModel sheet: null
    property int line: -1
    property var piece: ({})

    readonly property bool present: piece.hasChord ?? false
    readonly property bool current: present && sheet !== null
                                    && (sheet.currentLine, sheet.currentChord, sheet.isCurrentChord(line, piece.beat))
    readonly property string colorName: sheet && present
                                        ? (sheet.currentLine, sheet.currentChord, sheet.chordColor(line, piece.beat, piece.dim))
                                        : "mark"

    implicitWidth: present ? name.implicitWidth : 1
    implicitHeight: present ? name.implicitHeight : 1
    baselineOffset: present ? name.baselineOffset : 1

    Rectangle {
        objectName: "currentChordPatch"
        visible: cell.current
        x: -3
        y: -3
        width: name.width + 6
        height: name.height + 6
        radius: 5
        color: Theme.mark
    }

    ChordNameText {
        id: name
        objectName: "chordName"
        visible: cell.present
        root: cell.piece.root ?? ""
        suffix: cell.piece.suffix ?? ""
        bass: cell.piece.bass ?? ""
        size: cell.sheet ? cell.sheet.chordSize : 16.2
        weight: cell.piece.semibold ? Font.DemiBold : Font.Normal
        color: Theme[cell.colorName]
        Accessible.ignored: true
    }
}
