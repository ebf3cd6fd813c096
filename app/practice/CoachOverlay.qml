import QtQuick
import QtQuick.Shapes
import Harmolade.Shell
import Harmolade.Practice

// The guided tour's coach mark over the whole song screen: a bubble with the step's text pointing
// at the marked control, and a dimming of everything but that control. Only the bubble takes
// clicks; everything else reaches the screen below. Without a target the bubble rests low in the
// middle, with no arrow and no dimming.
//     CoachOverlay {
//         anchors.fill: parent
//         step: 2; text: "…"; target: targets.frames["2"]; hasShowMe: true
//         onShowMe: …; onSkip: …; onFinish: …
//     }
// Fades in when made (with a slight growth unless motion is reduced); set `shown` false to fade
// it out before removing it.
Item {
    id: overlay
    property int step: 0
    property string text: ""
    // The marked control's rectangle in window coordinates, or undefined.
    property var target: undefined
    property bool hasShowMe: false
    property bool reduceMotion: Theme.reduceMotion
    property bool shown: true
    signal showMe()
    signal skip()
    signal finish()

    property bool appeared: false
    Component.onCompleted: appeared = true
    readonly property bool onScreen: appeared && shown
    opacity: onScreen ? 1 : 0
    scale: onScreen || reduceMotion ? 1 : 0.97
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    CoachFrameReporter {
        id: place
        anchors.fill: parent
    }

    CoachOverlayModel {
        id: layout
        step: overlay.step
        overlaySize: Qt.size(overlay.width, overlay.height)
        overlayOrigin: Qt.point(place.windowRect.x, place.windowRect.y)
        target: overlay.target
        bubbleHeight: bubble.height
        hasShowMe: overlay.hasShowMe
    }

    Shape {
        objectName: "coachDimming"
        anchors.fill: parent
        visible: layout.dims
        antialiasing: true
        ShapePath {
            fillRule: ShapePath.OddEvenFill
            fillColor: Qt.rgba(0, 0, 0, 0.45)
            strokeColor: "transparent"
            PathSvg { path: layout.dimmingPath }
        }
    }

    CoachBubble {
        id: bubble
        objectName: "coachBubble"
        width: layout.bubbleWidth
        x: layout.bubbleX
        y: layout.bubbleY
        step: overlay.step
        text: overlay.text
        hasShowMe: overlay.hasShowMe
        onShowMe: overlay.showMe()
        onSkip: overlay.skip()
        onFinish: overlay.finish()

        // The bubble glides to the next step's place.
        Behavior on x { enabled: overlay.appeared; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        Behavior on y { enabled: overlay.appeared; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        CalloutArrow {
            objectName: "coachArrow"
            visible: layout.hasArrow
            pointingUp: layout.arrowUp
            x: layout.arrowTip - width / 2
            y: layout.arrowUp ? -height : bubble.height
        }
    }
}
