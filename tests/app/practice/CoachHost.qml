import QtQuick
import QtQuick.Controls
import Harmolade.Practice

// A stand-in screen for the coach-mark tests: a panel with a marked button low in the window, and
// the overlay over everything, counting what reaches the host.
Rectangle {
    id: host
    property CoachTargets targets: null
    property int step: 0
    property int backgroundClicks: 0
    property int buttonClicks: 0
    property int skips: 0
    property int finishes: 0
    color: "#1d1f24"

    MouseArea {
        anchors.fill: parent
        onClicked: host.backgroundClicks++
    }

    Text {
        x: 24; y: 24
        text: "Swing Low\nHarmolade Tutorial"
        color: "white"
        font.pixelSize: 18
    }

    Item {
        id: panel
        objectName: "panel"
        x: 100; y: 300; width: 400; height: 80

        Button {
            x: 30; y: 20; width: 120; height: 32
            text: "Play"
            onClicked: host.buttonClicks++
            CoachTarget {
                anchors.fill: parent
                step: 0
                active: host.step === 0
                targets: host.targets
            }
        }
    }

    CoachOverlay {
        anchors.fill: parent
        step: host.step
        text: "Press play. The tab follows the band, and the cursor shows where they are."
        target: host.targets ? host.targets.frames[String(host.step)] : undefined
        hasShowMe: host.step === 6
        onSkip: host.skips++
        onFinish: host.finishes++
    }
}
