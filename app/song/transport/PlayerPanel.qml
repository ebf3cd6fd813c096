import QtQuick
import Harmolade.Song

// The player panel at the foot of the song screen: the player controls, padded 12 at the sides and
// 10 above and below (6 while collapsed). It reports its width to the transport, which sizes the mix
// grid from it. Its height is its content's: place it by its implicit height.
Item {
    id: panel

    property var screen: null

    readonly property var model: screen ? screen.transport.panel : null
    readonly property real verticalPadding: model ? model.verticalPadding : 10
    readonly property bool collapsed: model ? model.collapsed : false

    implicitWidth: controls.implicitWidth + 24
    implicitHeight: controls.implicitHeight + 2 * verticalPadding

    PlayerControls {
        id: controls
        objectName: "playerControls"
        screen: panel.screen
        x: 12
        y: panel.verticalPadding
        width: Math.max(0, panel.width - 24)
    }

    onWidthChanged: if (screen) screen.transport.mixWidthChanged(width)
    onScreenChanged: if (screen) screen.transport.mixWidthChanged(width)
}
