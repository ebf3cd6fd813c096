import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Words

// The song's words as a chord sheet: lines of words with the chord names over the words where they
// start, and rows of bars for the stretches without singing. It follows the playback clock: the line
// being sung is shaded, the word being sung and the sounding chord are coloured, and while the song plays
// the sheet scrolls to keep the line near the top. A click on a word or a chord plays from there (`seek`);
// holding a word or a chord asks to fix it (`fixWord` with the word's index, `fixChord` with the beat's).
Rectangle {
    id: view

    property alias sheet: sheetModel.sheet
    property alias chart: sheetModel.chart
    property alias clock: sheetModel.clock
    property alias simple: sheetModel.simple
    property alias isPlaying: sheetModel.isPlaying
    property alias textScale: sheetModel.textScale
    property alias reduceMotion: sheetModel.reduceMotion
    readonly property ChordSheetModel model: sheetModel

    signal seek(real time)
    signal fixWord(int word)
    signal fixChord(int beat)

    color: Theme.ground

    ChordSheetModel {
        id: sheetModel
        reduceMotion: Theme.reduceMotion
        onSeek: time => view.seek(time)
        onFixWord: word => view.fixWord(word)
        onFixChord: beat => view.fixChord(beat)
        onScrollRequested: (line, animated) => Qt.callLater(lines.scrollToLine, line, animated)
    }

    ListView {
        id: lines
        objectName: "chordSheetLines"
        anchors.fill: parent
        topMargin: 12
        bottomMargin: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sheetModel
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            onPressedChanged: if (pressed) lines.pinned = -1
        }

        delegate: Item {
            id: lineRow
            required property int index
            required property var row
            readonly property bool current: sheetModel.currentLine === index

            objectName: "sheetLine" + index
            width: lines.width
            height: row.gapAbove + body.height

            Accessible.role: Accessible.Button
            Accessible.name: row.accessibleLabel
            Accessible.description: sheetModel.hint
            Accessible.selected: current
            Accessible.onPressAction: sheetModel.activate(index)

            Rectangle {
                id: body
                objectName: "sheetLineBody"
                x: 12
                y: lineRow.row.gapAbove
                width: Math.max(lineRow.width - 24, 0)
                height: content.height + 8
                radius: 8
                color: lineRow.current ? Theme.raised : "transparent"

                Loader {
                    id: content
                    x: 8
                    y: 4
                    width: Math.max(body.width - 16, 0)
                    sourceComponent: lineRow.row.kind === "words" ? wordsLine : barsLine
                }
            }

            Component {
                id: wordsLine
                FlowLayout {
                    id: flow
                    lineSpacing: 6
                    Repeater {
                        model: lineRow.row.pieces
                        ChordSheetWordPiece {
                            required property var modelData
                            required property int index
                            objectName: "piece" + lineRow.index + "_" + index
                            sheet: sheetModel
                            line: lineRow.index
                            pieceIndex: index
                            pieceData: modelData
                        }
                    }
                }
            }
            Component {
                id: barsLine
                ChordSheetBarsLine {
                    sheet: sheetModel
                    line: lineRow.index
                    title: lineRow.row.title
                    bars: lineRow.row.bars
                }
            }
        }

        // A line scrolled to at once stays at the top while the rows around it settle their heights, until
        // the list is scrolled by other means.
        property int pinned: -1
        onContentHeightChanged: if (pinned >= 0 && !moving) positionViewAtIndex(pinned, ListView.Beginning)
        onMovementStarted: pinned = -1

        NumberAnimation {
            id: scrollAnimation
            target: lines
            property: "contentY"
            duration: 300
            easing.type: Easing.InOutQuad
        }

        // Brings a line to the top, as far as the lines below it allow.
        function scrollToLine(index, animated) {
            scrollAnimation.stop()
            pinned = animated ? -1 : index
            const from = contentY
            positionViewAtIndex(index, ListView.Beginning)
            if (!animated) return
            scrollAnimation.from = from
            scrollAnimation.to = contentY
            contentY = from
            scrollAnimation.start()
        }
    }
}
