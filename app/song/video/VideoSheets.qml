import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Finding as Finding

// A video song's sheet that looks for an own copy of the song: the find-a-song sheet for this song,
// whose pick replaces the video with the recording. It opens while the video part's `findingCopy` is
// set and clears it when it closes; the screen follows the library's new copy of the song itself.
Item {
    id: sheets

    property var screen: null
    readonly property var video: screen ? screen.songVideo : null

    // Made while it shows, as the other sheets are: a window made and deleted with every song screen
    // added to each song's opening and closing.
    Loader {
        active: sheets.video ? sheets.video.findingCopy : false
        sourceComponent: ThemedWindow {
            id: findCopy
            objectName: "findCopySheet"
            title: "Find your copy"
            flags: Qt.Dialog
            modality: Qt.WindowModal
            width: placement.width
            height: placement.height
            minimumWidth: width
            minimumHeight: height
            SheetPlacement {
                id: placement
                sheetWindow: findCopy
                preferredWidth: 620
                preferredHeight: 520
            }
            visible: true
            onVisibleChanged: if (!visible && sheets.video) sheets.video.findingCopy = false

            // A new sheet, with a model of its own, each time the window opens.
            Loader {
                id: content
                anchors.fill: parent
                active: findCopy.visible
                sourceComponent: Finding.FindSongView {
                    id: findView
                    model: sheets.video ? sheets.video.makeFindCopyModel(findView) : null
                }
            }

            Connections {
                target: content.item ? content.item.model : null
                function onDismissRequested() { findCopy.close() }
            }

            Shortcut {
                sequences: [StandardKey.Cancel]
                enabled: findCopy.visible && !(content.item && content.item.model)
                onActivated: findCopy.close()
            }
        }
    }
}
