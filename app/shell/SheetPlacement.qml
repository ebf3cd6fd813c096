import QtQuick

// Where a sheet window goes: over the window it belongs to (its transientParent, or `owner`), centred across it
// and in the room below that window's menu bar, and no larger than that room, so that a sheet fits a
// window at its smallest size. Without a window manager a new window would open at the screen's
// corner. The sheet binds its size to `width` and `height` and names its wished size here.
QtObject {
    id: placement

    // The sheet it places.
    property Window sheetWindow: null
    property real preferredWidth: 480
    property real preferredHeight: 480
    // Kept free between the sheet and the window's edges.
    property real margin: 12

    // The window it lies over: the sheet's transientParent, unless a window of its own names another.
    property var owner: sheetWindow ? sheetWindow.transientParent : null
    readonly property real menuBarHeight: owner && owner.menuBar ? owner.menuBar.height : 0
    readonly property real width: owner ? Math.min(preferredWidth, owner.width - 2 * margin) : preferredWidth
    readonly property real height: owner ? Math.min(preferredHeight, owner.height - menuBarHeight - 2 * margin)
                                         : preferredHeight

    function place() {
        if (!owner || !sheetWindow || !sheetWindow.visible) return
        sheetWindow.x = owner.x + Math.round((owner.width - sheetWindow.width) / 2)
        sheetWindow.y = owner.y + menuBarHeight + Math.max(0, Math.round((owner.height - menuBarHeight - sheetWindow.height) / 2))
    }

    property Connections sheetWatcher: Connections {
        target: placement.sheetWindow
        function onVisibleChanged() { placement.place() }
        function onWidthChanged() { placement.place() }
        function onHeightChanged() { placement.place() }
    }
    property Connections ownerWatcher: Connections {
        target: placement.owner
        ignoreUnknownSignals: true
        function onXChanged() { placement.place() }
        function onYChanged() { placement.place() }
        function onWidthChanged() { placement.place() }
        function onHeightChanged() { placement.place() }
    }
}
