import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Song

// The two rows shown while the sync point a tapped note set is open for adjustment: which bar was
// synced, then Earlier, Later, Undo and Done. The song screen frames and places it.
ColumnLayout {
    id: panel

    property var screen: null
    readonly property var sync: screen ? screen.sync : null
    readonly property var texts: sync ? sync.texts : ({})

    spacing: 8

    PlainLabel {
        objectName: "syncChangeText"
        Layout.fillWidth: true
        text: panel.sync ? panel.sync.adjustmentText : ""
        color: Theme.ink
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        MacPill {
            objectName: "syncEarlier"
            text: panel.texts.earlier ?? ""
            icon.source: Icons.source(panel.texts.earlierSymbol ?? "chevron.left")
            focusPolicy: Qt.NoFocus
            onClicked: panel.sync.nudgeSync(-1)
        }
        MacPill {
            id: laterPill
            objectName: "syncLater"
            text: panel.texts.later ?? ""
            icon.source: Icons.source(panel.texts.laterSymbol ?? "chevron.right")
            contentItem: TrailingIconLabel {
                text: laterPill.text
                iconSource: laterPill.icon.source
                iconSize: laterPill.icon.width
                color: laterPill.foreground
                font: laterPill.font
            }
            focusPolicy: Qt.NoFocus
            onClicked: panel.sync.nudgeSync(1)
        }
        Item { Layout.fillWidth: true }
        MacPill {
            objectName: "syncUndo"
            text: panel.texts.undo ?? ""
            focusPolicy: Qt.NoFocus
            onClicked: panel.sync.undoSyncTap()
        }
        MacPill {
            objectName: "syncDone"
            text: panel.texts.done ?? ""
            font.weight: Font.Bold
            focusPolicy: Qt.NoFocus
            onClicked: panel.sync.finishSyncChange()
        }
    }
}
