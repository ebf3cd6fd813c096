import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Library

// The sidebar's tour button: starts the guided tour over from its first step, whenever the tutorial
// song is in the library. `offer` (TourOffer) decides when it shows.
AbstractButton {
    id: button
    property TourOffer offer: null

    objectName: "tourButton"
    visible: offer !== null && offer.showsButton
    hoverEnabled: true
    padding: 4
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: offer ? offer.takeTourText : ""
    Accessible.name: offer ? offer.takeTourText : ""

    contentItem: IconImage {
        sourceSize: Qt.size(16, 16)
        source: Icons.source("questionmark.circle")
        color: Theme.muted
        opacity: button.down ? 0.6 : 1
    }
    onClicked: offer.startTour()
}
