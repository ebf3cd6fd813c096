import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Library

// "New here?": the offer of the guided tour at the top of the song list, with "Take the tour" and
// "Not now". `offer` (TourOffer) decides when it shows.
Item {
    id: prompt
    property TourOffer offer: null

    visible: offer !== null && offer.showsPrompt
    implicitHeight: visible ? column.implicitHeight + 8 : 0
    height: implicitHeight

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        PlainLabel {
            text: prompt.offer ? prompt.offer.promptTitle : ""
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.ink
        }
        RowLayout {
            spacing: 8
            MacPill {
                objectName: "takeTour"
                text: prompt.offer ? prompt.offer.takeTourText : ""
                on: true
                onClicked: prompt.offer.startTour()
            }
            MacPill {
                objectName: "notNow"
                text: prompt.offer ? prompt.offer.notNowText : ""
                onClicked: prompt.offer.notNow()
            }
        }
    }
}
