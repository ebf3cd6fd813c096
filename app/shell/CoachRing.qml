import QtQuick
import Harmolade.Shell

// Rings the control the coach points at. Put it inside the control with anchors.fill: parent.
// While active, a capsule in the mark colour sits 6 px outside the control and, unless motion is
// reduced, breathes slowly. It never takes clicks.
Item {
    id: ring
    property bool active: false
    property bool reduceMotion: Theme.reduceMotion
    property bool breathing: false
    property real breath: 0  // 0 at rest, 1 fully breathed out

    opacity: active ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    onActiveChanged: breathing = active && !reduceMotion
    onReduceMotionChanged: breathing = active && !reduceMotion
    Component.onCompleted: breathing = active && !reduceMotion
    onBreathingChanged: if (!breathing) breath = 0

    SequentialAnimation on breath {
        running: ring.breathing
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 900; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 900; easing.type: Easing.InOutQuad }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -6
        radius: Math.min(width, height) / 2
        color: "transparent"
        border.color: Theme.mark
        border.width: 2
        antialiasing: true
        opacity: 1 - 0.7 * ring.breath
        scale: 1 + 0.05 * ring.breath
    }
}
