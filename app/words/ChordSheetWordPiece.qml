import QtQuick
import QtQuick.Shapes
import Harmolade.Shell
import Harmolade.Words

// One piece of a words line: its chord name above (bottom left in a row of the chord row's height) and
// its word below, then the word gap. A click anywhere on it plays from the piece; holding the word or the
// chord name for half a second asks to fix it.
Item {
    id: wordPiece

    property ChordSheetModel sheet: null
    property int line: -1
    property int pieceIndex: -1
    property var pieceData: ({})

    readonly property bool hasWord: (pieceData.word ?? -1) >= 0
    readonly property real wordSize: sheet ? sheet.wordSize : 18

    implicitWidth: column.implicitWidth + (sheet ? sheet.wordGap : 0)
    implicitHeight: column.implicitHeight
    clip: width < implicitWidth - 0.5

    Column {
        id: column
        spacing: 2

        Item {
            width: chord.implicitWidth
            height: wordPiece.sheet ? wordPiece.sheet.chordRowHeight : 0
            ChordSheetChord {
                id: chord
                anchors.bottom: parent.bottom
                sheet: wordPiece.sheet
                line: wordPiece.line
                piece: wordPiece.pieceData
            }
        }

        PlainText {
            id: word
            objectName: "word"
            width: wordPiece.hasWord ? implicitWidth : Math.max(implicitWidth, wordPiece.wordSize / 2)
            horizontalAlignment: wordPiece.hasWord ? Text.AlignLeft : Text.AlignHCenter
            text: wordPiece.hasWord ? wordPiece.pieceData.text : " "
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            font.pixelSize: Math.max(1, Math.round(wordPiece.wordSize))
            color: wordPiece.sheet && wordPiece.hasWord
                   ? Theme[(wordPiece.sheet.currentWord, wordPiece.sheet.wordColor(wordPiece.pieceData.word))] : Theme.ink
            Accessible.ignored: true

            Shape {
                objectName: "unsureUnderline"
                visible: wordPiece.pieceData.unsure ?? false
                y: word.baselineOffset + 2
                width: word.width
                height: 2
                ShapePath {
                    strokeColor: Theme.muted
                    strokeWidth: 1.5
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [1, 2]
                    fillColor: "transparent"
                    startX: 0
                    startY: 1
                    PathLine { x: word.width; y: 1 }
                }
            }
        }
    }

    TapHandler {
        longPressThreshold: 0.5
        onTapped: wordPiece.sheet.click(wordPiece.line, -1, wordPiece.pieceIndex)
        onLongPressed: {
            const at = point.position
            if (chord.present && chord.contains(chord.mapFromItem(wordPiece, at)))
                wordPiece.sheet.holdChord(wordPiece.line, -1, wordPiece.pieceIndex)
            else if (wordPiece.hasWord && word.contains(word.mapFromItem(wordPiece, at)))
                wordPiece.sheet.holdWord(wordPiece.line, wordPiece.pieceIndex)
        }
    }
}
