import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Words

// The song's chord chart as rows of bars, each bar a box with one slot per beat, following the
// playback clock: the current beat is marked, its bar lit, and while the song plays the grid scrolls
// to keep the current row near the top. A click on a beat plays from it (`seek` with its time); a long
// press or a right click asks to fix the chord there (`fix` with its index).
Rectangle {
    id: view

    property alias chart: gridModel.chart
    property alias clock: gridModel.clock
    property alias simple: gridModel.simple
    property alias isPlaying: gridModel.isPlaying
    property alias textScale: gridModel.textScale
    property alias reduceMotion: gridModel.reduceMotion
    readonly property ChordGridModel model: gridModel

    signal seek(real time)
    signal fix(int beat)

    color: Theme.ground

    ChordGridModel {
        id: gridModel
        reduceMotion: Theme.reduceMotion
        width: view.width
        onSeek: time => view.seek(time)
        onFix: beat => view.fix(beat)
        onScrollRequested: (row, animated) => Qt.callLater(rows.scrollToRow, row, animated)
    }

    ListView {
        id: rows
        objectName: "chordGridRows"
        anchors.fill: parent
        topMargin: 12
        bottomMargin: 12
        spacing: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: gridModel.rowCount
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Item {
            id: row
            required property int index
            readonly property int firstBar: (gridModel.layoutRevision, gridModel.firstBarOfRow(index))

            width: rows.width
            height: gridModel.cellHeight
            Accessible.role: Accessible.Row
            Accessible.name: (gridModel.layoutRevision, gridModel.rowLabel(index))

            Row {
                x: 12
                Repeater {
                    model: (gridModel.layoutRevision, gridModel.barsInRow(row.index))
                    ChordGridCell {
                        required property int index
                        grid: gridModel
                        bar: row.firstBar + index
                    }
                }
            }
        }

        NumberAnimation {
            id: scrollAnimation
            target: rows
            property: "contentY"
            duration: 300
            easing.type: Easing.InOutQuad
        }

        // Brings a row to the top, as far as the rows below it allow.
        function scrollToRow(row, animated) {
            scrollAnimation.stop()
            const from = contentY
            positionViewAtIndex(row, ListView.Beginning)
            if (!animated) return
            scrollAnimation.from = from
            scrollAnimation.to = contentY
            contentY = from
            scrollAnimation.start()
        }
    }
}
