import QtQuick
import Harmolade.Shell
import Harmolade.Words

// An intro, instrumental or outro line of the chord sheet: its label in capitals, then its bars, each a
// bar line and its chords, and one closing bar line. A click on a chord plays from it; holding it asks
// to fix it.
Column {
    id: barsLine

    property ChordSheetModel sheet: null
    property int line: -1
    property string title: ""
    property var bars: []

    spacing: 2

    PlainText {
        text: barsLine.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        color: Theme.muted
        Accessible.ignored: true
    }

    FlowLayout {
        width: barsLine.width
        lineSpacing: 6

        Repeater {
            model: barsLine.bars
            Row {
                id: group
                required property var modelData
                required property int index
                spacing: barsLine.sheet ? barsLine.sheet.barGap : 0

                Rectangle {
                    width: 1
                    height: barsLine.sheet ? barsLine.sheet.chordRowHeight : 0
                    color: Theme.muted
                    opacity: 0.7
                }
                Repeater {
                    model: group.modelData
                    Item {
                        id: slot
                        required property var modelData
                        required property int index
                        objectName: "barChord" + barsLine.line + "_" + group.index + "_" + index
                        width: chord.implicitWidth
                        height: barsLine.sheet ? barsLine.sheet.chordRowHeight : 0
                        ChordSheetChord {
                            id: chord
                            anchors.centerIn: parent
                            sheet: barsLine.sheet
                            line: barsLine.line
                            piece: slot.modelData
                        }
                        TapHandler {
                            longPressThreshold: 0.5
                            onTapped: barsLine.sheet.click(barsLine.line, group.index, slot.index)
                            onLongPressed: barsLine.sheet.holdChord(barsLine.line, group.index, slot.index)
                        }
                    }
                }
                // The bar gap after the group.
                Item { width: 0; height: 1 }
            }
        }

        Rectangle {
            width: 1
            height: barsLine.sheet ? barsLine.sheet.chordRowHeight : 0
            color: Theme.muted
            opacity: 0.7
        }
    }
}
