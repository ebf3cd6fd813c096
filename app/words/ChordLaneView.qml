import QtQuick
import Harmolade.Shell
import Harmolade.Words

// One strip under the tab: the chord sounding now in large letters, a divider, then the coming beats
// scrolling in from the right with their chord names, bar lines and dots. A click on the big chord
// plays from where that chord began, a click on the strip from the start of the chord under the
// pointer (`seek`); a long press on either, or a right click on the big chord, asks to fix a chord
// (`fix` with a beat index). To assistive technologies the lane is one element.
Rectangle {
    id: view

    property alias chart: laneModel.chart
    property alias clock: laneModel.clock
    property alias simple: laneModel.simple
    property alias textScale: laneModel.textScale
    readonly property ChordLaneModel model: laneModel

    signal seek(real time)
    signal fix(int beat)

    implicitHeight: laneModel.laneHeight
    color: Theme.surface

    Accessible.role: Accessible.Button
    Accessible.name: laneModel.accessibleName
    Accessible.description: laneModel.accessibleHint
    Accessible.onPressAction: laneModel.currentClicked()

    ChordLaneModel {
        id: laneModel
        onSeek: time => view.seek(time)
        onFix: beat => view.fix(beat)
    }

    Item {
        id: bigChord
        objectName: "laneCurrentChord"
        width: laneModel.currentWidth
        height: laneModel.laneHeight
        anchors.verticalCenter: parent.verticalCenter

        ChordNameText {
            anchors.centerIn: parent
            root: laneModel.current >= 0 ? laneModel.currentRoot : " "
            suffix: laneModel.currentSuffix
            bass: laneModel.currentBass
            size: laneModel.currentSize
            weight: Font.Bold
            color: Theme.mark
            availableWidth: bigChord.width
            minimumScale: 0.6
            Accessible.ignored: true
        }

        TapHandler {
            longPressThreshold: 0.5
            onTapped: laneModel.currentClicked()
            onLongPressed: laneModel.currentHeld()
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onPressedChanged: if (pressed) laneModel.currentHeld()
        }
    }

    Rectangle {
        x: bigChord.width
        width: 2
        height: laneModel.laneHeight * 0.6
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.mark
        opacity: 0.7
    }

    ChordLaneStrip {
        id: strip
        objectName: "laneStrip"
        model: laneModel
        x: bigChord.width + 2
        width: Math.max(view.width - x, 0)
        height: laneModel.laneHeight
        anchors.verticalCenter: parent.verticalCenter

        // Where the pointer went down and moved to, for the long press.
        PointHandler {
            onActiveChanged: if (active) laneModel.touchMoved(point.position)
            onPointChanged: if (active) laneModel.touchMoved(point.position)
        }
        TapHandler {
            id: stripTap
            longPressThreshold: 0.5
            onTapped: laneModel.stripClicked(stripTap.point.position.x)
            onLongPressed: laneModel.stripHeld()
        }
    }
}
