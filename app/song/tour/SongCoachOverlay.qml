import QtQuick
import Harmolade.Shell
import Harmolade.Practice

// The tour's coach mark over the whole song screen: the current step's bubble pointing at the control
// its step marks, while the tour runs on this song and the screen is not in full screen. Everything
// comes from the screen's tour; the motion follows the system's reduce-motion setting.
Item {
    id: coach

    property var screen: null
    readonly property var tour: screen ? screen.tour : null

    Loader {
        objectName: "coachOverlayLoader"
        anchors.fill: parent
        active: coach.tour ? coach.tour.showsCoachMark : false
        sourceComponent: CoachOverlay {
            objectName: "coachMark"
            step: coach.tour.step
            text: coach.tour.coachText
            target: coach.tour.target
            hasShowMe: coach.tour.hasShowMe
            reduceMotion: Theme.reduceMotion
            onShowMe: coach.tour.showMe()
            onSkip: coach.tour.skip()
            onFinish: coach.tour.finishTutorial()
        }
    }
}
