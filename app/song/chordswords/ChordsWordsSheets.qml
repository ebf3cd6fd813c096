import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Words

// The chords and words sheets over the song's window: the chord picker for the chord being fixed (a
// modal window of 480 × 480, made anew for each chord), and the question whether to share fixes with
// other players. Closing either by any means clears its flag; "Not now" and Escape answer no.
Item {
    id: sheets

    property var screen: null
    readonly property var part: screen ? screen.chordsWords : null

    Loader {
        id: chordFix
        objectName: "chordFixSheet"
        active: sheets.part !== null && sheets.part.fixingChord
        sourceComponent: Window {
            id: window
            title: picker.picker.title
            flags: Qt.Dialog
            modality: Qt.WindowModal
            transientParent: sheets.Window.window
            color: Theme.ground
            width: placement.width
            height: placement.height
            minimumWidth: width
            minimumHeight: height
            SheetPlacement {
                id: placement
                sheetWindow: window
                preferredWidth: 480
                preferredHeight: 480
            }
            visible: true
            onClosing: sheets.part.dismissChordFix()
            Shortcut {
                sequences: [StandardKey.Cancel]
                onActivated: sheets.part.dismissChordFix()
            }

            ChordPickerView {
                id: picker
                objectName: "chordPicker"
                anchors.fill: parent
                detected: sheets.part.fixingChordDetected
                key: sheets.part.fixingChordKey
                onListen: chord => sheets.part.listenToChord(chord)
                onSave: chord => sheets.part.saveChordFix(chord)
                onDismiss: sheets.part.dismissChordFix()
            }
        }
    }

    // "Accept edits from other Harmolade users?"
    Dialog {
        id: share
        objectName: "shareQuestion"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 340
        modal: true
        closePolicy: Popup.CloseOnEscape
        // Follows the flag (a bound `visible` would stay broken after the first close).
        readonly property bool asked: sheets.part !== null && sheets.part.askingToShare
        onAskedChanged: asked ? open() : close()
        Component.onCompleted: if (asked) open()
        padding: 20
        background: Rectangle {
            color: Theme.raised
            radius: 10
            border.color: Theme.tile
        }

        Column {
            width: parent.width
            spacing: 10
            PlainLabel {
                objectName: "shareTitle"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                font.bold: true
                text: sheets.part ? sheets.part.shareTitle : ""
                color: Theme.ink
            }
            PlainLabel {
                objectName: "shareMessage"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: sheets.part ? sheets.part.shareMessage : ""
                color: Theme.muted
            }
        }

        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 12
            spacing: 8
            Button {
                objectName: "acceptEdits"
                text: sheets.part ? sheets.part.acceptEditsTitle : ""
                highlighted: true
                onClicked: sheets.part.answerShareQuestion(true)
            }
            Button {
                objectName: "notNow"
                text: sheets.part ? sheets.part.notNowTitle : ""
                onClicked: sheets.part.answerShareQuestion(false)
            }
        }

        // Escape is the cancel button.
        onClosed: if (sheets.part && sheets.part.askingToShare) sheets.part.answerShareQuestion(false)
    }
}
