import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Playback

// The transport's sheets, each a modal window over the song's window while its flag is set: the
// speed trainer on the "trainer.*" settings, and the tuner with a new engine for each opening.
// Closing a sheet by any means (Done, Escape, the window's close button) clears its flag.
Item {
    id: sheets

    property var screen: null
    readonly property var transport: screen ? screen.transport : null

    component Sheet: ThemedWindow {
        id: window
        required property string sheetTitle
        // The size it wishes; it gets no more than the window's room.
        property real preferredWidth: 480
        property real preferredHeight: 480
        signal dismissed()
        title: sheetTitle
        flags: Qt.Dialog
        modality: Qt.WindowModal
        transientParent: sheets.Window.window
        color: Theme.ground
        visible: true
        onClosing: window.dismissed()
        width: placement.width
        height: placement.height
        minimumWidth: Math.min(480, placement.width)
        minimumHeight: Math.min(420, placement.height)
        SheetPlacement {
            id: placement
            sheetWindow: window
            preferredWidth: window.preferredWidth
            preferredHeight: window.preferredHeight
        }
        Shortcut {
            sequences: [StandardKey.Cancel]
            onActivated: window.dismissed()
        }
    }

    Loader {
        id: trainer
        objectName: "trainerSheet"
        active: sheets.transport ? sheets.transport.showingTrainer : false
        sourceComponent: Sheet {
            sheetTitle: trainerView.sheet ? trainerView.sheet.title : ""
            preferredWidth: Math.max(480, trainerView.implicitWidth)
            preferredHeight: Math.max(520, trainerView.implicitHeight)
            onDismissed: sheets.transport.showingTrainer = false

            SpeedTrainerView {
                id: trainerView
                anchors.fill: parent
                sheet: sheets.transport.trainerSheet
                onDismissed: sheets.transport.showingTrainer = false
            }
        }
    }

    Loader {
        id: tuner
        objectName: "tunerSheet"
        active: sheets.transport ? sheets.transport.showingTuner && sheets.transport.tunerSheet !== null : false
        sourceComponent: Sheet {
            sheetTitle: tunerView.sheet ? tunerView.sheet.title : ""
            preferredWidth: Math.max(480, tunerView.implicitWidth)
            preferredHeight: Math.max(480, tunerView.implicitHeight)
            onDismissed: sheets.transport.showingTuner = false

            TunerView {
                id: tunerView
                anchors.fill: parent
                sheet: sheets.transport.tunerSheet
                onDismissed: sheets.transport.showingTuner = false
            }
        }
    }
}
