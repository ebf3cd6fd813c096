import QtQuick
import Harmolade.Shell
import Harmolade.Words

// One bar of the chord grid: its beat slots side by side, a dot on every beat no name lies over, the
// chord names, and, while it holds the current beat, the lit background with the mark on that beat and
// the part of a name on the mark in `onMark`. Each slot plays from its beat on a click and fixes its
// chord on a long press or a right click.
Rectangle {
    id: cell

    property ChordGridModel grid: null
    property int bar: 0

    readonly property var content: grid ? (grid.layoutRevision, grid.cell(bar)) : ({})
    readonly property int first: content.first ?? 0
    readonly property real unit: content.unit ?? 0
    readonly property int current: grid ? grid.current : -1
    readonly property bool lit: grid !== null && grid.litBar === bar
    readonly property real markX: (current - first) * unit + 2
    readonly property real nameSize: grid ? grid.nameSize : 17

    width: grid ? grid.cellWidth : 0
    height: grid ? grid.cellHeight : 0
    color: lit ? Theme.raised : Theme.surface

    Rectangle {
        objectName: "currentBeatMark"
        visible: cell.lit
        x: cell.markX
        y: 4
        width: Math.max(cell.unit - 4, 0)
        height: Math.max(cell.height - 8, 0)
        radius: 6
        color: Theme.mark
    }

    ChordGridNames {
        model: cell.content.names ?? []
        cellHeight: cell.height
        nameSize: cell.nameSize
    }

    // The names once more in `onMark`, seen only through the mark.
    Loader {
        active: cell.lit
        x: cell.markX
        y: 4
        width: Math.max(cell.unit - 4, 0)
        height: Math.max(cell.height - 8, 0)
        clip: true
        sourceComponent: Item {
            ChordGridNames {
                model: cell.content.names ?? []
                cellHeight: cell.height
                nameSize: cell.nameSize
                onMark: true
                shiftX: cell.markX
                shiftY: 4
            }
        }
    }

    Repeater {
        model: cell.content.slots ?? []
        Item {
            id: slot
            required property var modelData
            readonly property int beat: modelData.beat
            readonly property bool isCurrent: cell.current === beat

            objectName: "beatSlot" + beat
            x: modelData.x
            width: cell.unit
            height: cell.height

            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.description: cell.grid ? cell.grid.hint : ""
            Accessible.selected: isCurrent
            Accessible.onPressAction: cell.grid.click(beat)

            Rectangle {
                visible: !slot.modelData.covered
                anchors.centerIn: parent
                width: cell.grid ? cell.grid.dotDiameter : 4
                height: width
                radius: width / 2
                color: slot.isCurrent ? Theme.onMark : Theme.muted
                opacity: slot.isCurrent ? 1 : 0.7
            }

            TapHandler {
                longPressThreshold: 0.5
                onTapped: cell.grid.click(slot.beat)
                onLongPressed: cell.grid.pressAndHold(slot.beat)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onPressedChanged: if (pressed) cell.grid.pressAndHold(slot.beat)
            }
        }
    }

    // The bar line over the left edge.
    Rectangle {
        width: 1
        height: cell.height
        color: Theme.muted
        opacity: 0.7
    }
}
