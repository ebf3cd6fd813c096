import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The offer to mark a loop the user kept practising below full speed as tricky: "Mark" stores it,
// "Not now" lets it go. The song screen's overlay panel places the row while there is an offer.
RowLayout {
    id: controls

    property var screen: null
    readonly property var practice: screen ? screen.songPractice : null

    visible: practice ? practice.trickySuggestion !== undefined && practice.trickySuggestion !== null : false
    spacing: 8

    PlainLabel {
        objectName: "suggestionText"
        text: controls.practice ? controls.practice.trickySuggestionTitle : ""
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Theme.ink
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    Button {
        id: markButton
        objectName: "markButton"
        text: "Mark"
        font.bold: true
        onClicked: if (controls.practice) controls.practice.acceptTrickySuggestion()
    }
    Button {
        objectName: "notNowButton"
        text: "Not now"
        onClicked: if (controls.practice) controls.practice.dismissTrickySuggestion()
    }
}
