import QtQuick
import Harmolade.Song

// The one panel over the top of the tab, as the layout decides it (first match wins): none while notes
// are fixed, the tap-sync row while a tap waits for its note, the sync change being adjusted, the
// tricky-bars offer, or the controls of the bars selected in the page.
Item {
    id: overlay
    property var screen: null
    readonly property var layout: screen ? screen.layout : null
    readonly property string panel: layout ? layout.overlayPanel : "none"

    implicitHeight: current.item ? current.item.implicitHeight : 0

    Loader {
        id: current
        objectName: "overlayPanelLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        sourceComponent: {
            switch (overlay.panel) {
            case "tapSync": return tapSync
            case "adjustment": return adjustment
            case "trickySuggestion": return suggestion
            case "selection": return selection
            default: return null
            }
        }
    }

    Component {
        id: tapSync
        PanelFrame {
            objectName: "tapSyncFrame"
            TapSyncPanel { anchors.fill: parent; screen: overlay.screen }
        }
    }
    Component {
        id: adjustment
        PanelFrame {
            objectName: "adjustmentFrame"
            SyncChangePanel { anchors.fill: parent; screen: overlay.screen }
        }
    }
    Component {
        id: suggestion
        PanelFrame {
            objectName: "suggestionFrame"
            TrickySuggestionControls { anchors.fill: parent; screen: overlay.screen }
        }
    }
    Component {
        id: selection
        PanelFrame {
            objectName: "selectionFrame"
            SelectionControls { anchors.fill: parent; screen: overlay.screen }
        }
    }
}
