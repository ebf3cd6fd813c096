import QtQuick
import Harmolade.Shell
import Harmolade.Practice

// Marks a control for a step of the guided tour. Put it inside the control:
//     CoachTarget { anchors.fill: parent; step: 0; active: tour.step === 0; targets: screen.coachTargets }
// It rings the control while `active` (breathing unless motion is reduced) and reports the control's
// window rectangle to `targets` under `step` whenever it moves, whether or not the step is active,
// dropping it when the control is hidden or goes away. It never takes clicks.
CoachFrameReporter {
    id: target
    // `step` (the step's raw value, 0–6) and `targets` (CoachTargets) come from CoachFrameReporter.
    property bool active: false

    CoachRing {
        anchors.fill: parent
        active: target.active
        reduceMotion: Theme.reduceMotion
    }
}
