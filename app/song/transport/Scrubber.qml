import QtQuick
import Harmolade.Shell
import Harmolade.Song

// The song's position bar: the track, the part played, the tricky spans, the section notches, the
// loop, the sync points and the thumb, as ScrubberModel places them. The full bar (30 high) seeks
// when dragged or adjusted; the compact bar (7 high) only shows.
//
// A drag reports the time under the pointer through `scrubbed` (the owner keeps it as the screen's
// scrubbing) and seeks once, on release; a click without movement seeks too.
Item {
    id: bar

    property real time: 0
    property real duration: 0
    property var tricky: []
    property var loop: null
    property var syncPoints: []
    property var sectionStarts: []
    property bool compact: false

    // The time under the pointer while dragging; undefined when the drag ends.
    signal scrubbed(var time)
    // Let go or adjusted: seek here.
    signal seek(real time)

    readonly property alias model: shapes

    implicitHeight: compact ? 7 : 30
    height: implicitHeight

    ScrubberModel {
        id: shapes
        width: bar.width
        height: bar.height
        duration: bar.duration
        compact: bar.compact
        time: bar.time
        tricky: bar.tricky
        loop: bar.loop
        syncPoints: bar.syncPoints
        sectionStarts: bar.sectionStarts
    }

    Accessible.role: Accessible.Slider
    Accessible.name: shapes.accessibleName
    Accessible.description: shapes.accessibleValue
    Accessible.onIncreaseAction: bar.adjust(1)
    Accessible.onDecreaseAction: bar.adjust(-1)

    function adjust(steps) {
        const time = shapes.adjusted(steps)
        if (time !== undefined) bar.seek(time)
    }

    Rectangle {
        objectName: "track"
        x: shapes.track.x
        y: shapes.track.y
        width: shapes.track.width
        height: shapes.track.height
        radius: height / 2
        color: Theme.raised
    }
    Rectangle {
        objectName: "played"
        x: shapes.played.x
        y: shapes.played.y
        width: shapes.played.width
        height: shapes.played.height
        radius: height / 2
        color: Theme.mark
    }
    Repeater {
        model: shapes.trickyShapes
        delegate: Rectangle {
            required property var modelData
            objectName: "tricky"
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            radius: height / 2
            color: Theme.tricky
        }
    }
    Repeater {
        model: shapes.notchShapes
        delegate: Rectangle {
            required property var modelData
            objectName: "notch"
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            color: Theme.surface
        }
    }
    Rectangle {
        objectName: "loopBox"
        visible: shapes.hasLoop
        x: shapes.loopShape.x
        y: shapes.loopShape.y
        width: shapes.loopShape.width
        height: shapes.loopShape.height
        radius: shapes.loopCornerRadius
        color: Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, shapes.loopFillOpacity)
        border.color: Theme.mark
        border.width: shapes.loopLineWidth
    }
    Repeater {
        model: shapes.syncShapes
        delegate: Rectangle {
            required property var modelData
            objectName: "syncPoint"
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            radius: width / 2
            opacity: modelData.opacity
            color: Theme.mark
        }
    }
    Item {
        objectName: "thumb"
        visible: shapes.hasThumb
        x: shapes.thumb.x
        y: shapes.thumb.y
        width: shapes.thumb.width
        height: shapes.thumb.height

        // The shadow: black at 35 %, a little wider than the thumb and one point down.
        Rectangle {
            x: -1
            y: 0
            width: parent.width + 2
            height: parent.height + 2
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "white"
        }
    }

    MouseArea {
        objectName: "scrubArea"
        anchors.fill: parent
        enabled: !bar.compact
        preventStealing: true

        property var dragged: undefined

        function follow(x) {
            dragged = shapes.dragValue(x)
            bar.scrubbed(dragged)
        }
        onPressed: (mouse) => follow(mouse.x)
        onPositionChanged: (mouse) => { if (pressed) follow(mouse.x) }
        onReleased: {
            const time = dragged
            dragged = undefined
            if (time !== undefined) bar.seek(time)
            bar.scrubbed(undefined)
        }
        onCanceled: {
            dragged = undefined
            bar.scrubbed(undefined)
        }
    }
}
