import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// The controls over the bars selected in the tab: their title (with "repeat" while they loop),
// "Tricky" or, inside an open tricky section, "Got it", and the cross that stops looping them.
// The song screen's overlay panel places the row.
RowLayout {
    id: controls

    property var screen: null
    readonly property var practice: screen ? screen.songPractice : null
    readonly property bool looping: screen && screen.player ? screen.player.loop !== undefined && screen.player.loop !== null : false
    readonly property bool inSection: practice ? practice.selectionIsInOpenTrickySection : false

    spacing: 4

    Row {
        spacing: 6
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize: Qt.size(16, 16)
            source: Icons.source(controls.looping ? "repeat" : "square.dashed")
            color: Theme.ink
        }
        PlainLabel {
            objectName: "selectionTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: controls.practice ? controls.practice.selectionLabel : ""
            font.pixelSize: 15
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.ink
        }
    }

    Button {
        id: trickyButton
        objectName: "trickyButton"
        text: controls.inSection ? "Got it" : "Tricky"
        icon.source: Icons.source(controls.inSection ? "checkmark" : "flag")
        icon.width: 16
        icon.height: 16
        onClicked: {
            if (!controls.practice) return
            if (controls.inSection)
                controls.practice.gotItForSelection()
            else
                controls.practice.markSelectionTricky()
        }
        // The tour's tricky step rings this button.
        CoachTarget {
            anchors.fill: parent
            z: 1
            step: 4
            active: controls.screen ? controls.screen.tour.step === 4 : false
            targets: controls.screen ? controls.screen.coachTargets : null
        }
    }

    ThemedToolButton {
        objectName: "stopLoopingButton"
        icon.source: Icons.source("xmark")
        icon.width: 16
        icon.height: 16
        Accessible.name: "Stop looping these bars"
        onClicked: if (controls.practice) controls.practice.stopLoopingBars()
    }
}
