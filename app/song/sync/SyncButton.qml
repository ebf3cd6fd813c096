import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Song

// The Sync control of the transport row and the video bar: a click arms tap-the-note sync, a long
// press opens the waveform editor, a right click a menu with the line-ups and the undo of the last
// sync change. Disabled while a tap sync waits for its note. Everything comes from the screen's sync.
Item {
    id: control

    property var screen: null
    // The row's compact flag; the label picks its own form by the room it gets.
    property bool compact: false
    // The row's narrowest form asks for the room of the symbol alone.
    property bool shortLabel: false

    readonly property var sync: screen ? screen.sync : null
    readonly property var texts: sync ? sync.texts : ({})

    implicitWidth: shortLabel ? symbolOnly.implicitWidth : label.implicitWidth
    implicitHeight: label.implicitHeight
    enabled: sync ? !sync.isArmed : false

    component SyncPill: MacPill {
        minHeight: 30
        focusPolicy: Qt.NoFocus
        font.pixelSize: 13
        icon.source: Icons.source(control.texts.syncSymbol ?? "arrow.left.and.right")
    }

    FirstThatFits {
        id: label
        anchors.fill: parent

        SyncPill {
            id: full
            objectName: "syncFull"
            text: control.texts.sync ?? ""
        }
        SyncPill {
            id: symbolOnly
            objectName: "syncShort"
            display: AbstractButton.IconOnly
        }
    }

    // Clicks and long presses go to the handlers, not the pills. Qt sends no tap after a long press,
    // so the release that ends one stands for the click that follows it.
    Item {
        objectName: "syncTaps"
        anchors.fill: parent
        TapHandler {
            property bool held: false
            gesturePolicy: TapHandler.ReleaseWithinBounds
            longPressThreshold: 0.45
            dragThreshold: 10
            onTapped: if (control.sync) control.sync.syncButtonTapped()
            onLongPressed: {
                held = true
                if (control.sync) control.sync.syncButtonLongPressed()
            }
            onPressedChanged: if (!pressed && held) {
                held = false
                if (control.sync) control.sync.syncButtonTapped()
            }
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: syncMenu.popup()
        }
    }

    ToolTip.visible: (full.hovered || symbolOnly.hovered) && !syncMenu.visible  // not over the menu it opened
    ToolTip.text: texts.syncHelp ?? ""
    ToolTip.delay: 700

    Accessible.role: Accessible.Button
    Accessible.name: texts.sync ?? ""
    Accessible.description: texts.syncHint ?? ""
    Accessible.onPressAction: if (sync) sync.syncButtonTapped()

    TransportMenu {
        id: syncMenu
        objectName: "syncMenu"
        KeyedMenuItem {
            objectName: "lineUpOnWaveformItem"
            text: control.texts.lineUpOnWaveform ? control.texts.lineUpOnWaveform.title : ""
            icon.source: Icons.source("waveform")
            onTriggered: if (control.sync) control.sync.lineUpOnWaveform()
        }
        KeyedMenuItem {
            objectName: "lineUpAutomaticallyItem"
            text: control.texts.lineUpAutomatically ? control.texts.lineUpAutomatically.title : ""
            icon.source: Icons.source("wand.and.stars")
            enabled: control.sync ? !control.sync.autoSyncing : false
            onTriggered: if (control.sync) control.sync.lineUpAutomatically(true)
        }
        KeyedMenuItem {
            objectName: "undoSyncChangeItem"
            readonly property bool offered: control.sync ? control.sync.canUndoSyncChange : false
            text: control.texts.undoSyncChange ? control.texts.undoSyncChange.title : ""
            icon.source: Icons.source("arrow.uturn.backward")
            visible: offered
            height: offered ? implicitHeight : 0
            onTriggered: if (control.sync) control.sync.undoSyncChange()
        }
    }
}
