import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// Practice's questions over the song screen: after the whole song was played through at full speed,
// whether it is learned.
Item {
    id: sheets

    property var screen: null
    readonly property var practice: screen ? screen.songPractice : null

    Dialog {
        id: gotIt
        objectName: "gotItDialog"
        title: "Got it?"
        modal: true
        width: 380
        anchors.centerIn: Overlay.overlay
        visible: sheets.practice ? sheets.practice.askingGotIt : false
        closePolicy: Popup.CloseOnEscape
        onClosed: if (sheets.practice) sheets.practice.askingGotIt = false

        PlainLabel {
            objectName: "gotItMessage"
            text: sheets.practice ? sheets.practice.gotItMessage : ""
            wrapMode: Text.Wrap
            width: gotIt.availableWidth
            color: Theme.ink
        }
        footer: DialogButtonBox {
            Button {
                objectName: "notYetButton"
                text: "Not yet"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "gotItButton"
                text: "Got it"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: if (sheets.practice) sheets.practice.markLearned()
    }
}
