import QtQuick
import QtQuick.Controls
import "PopupPlacement.js" as Placement

// A menu that opens against its control inside the window, as `WindowPopup` does: below it, or
// above it when there is no room below. A menu taller than the window is capped to it and scrolls.
// `openBeside(control)` opens it; `open()` alone keeps the position its user gave.
Menu {
    id: menu

    property string alignment: "leading"
    property real gap: 4

    // The control it last opened beside; cleared by `open()` alone.
    property Item control: null

    function openBeside(control) {
        menu.control = control
        placeBeside()
        menu.open()
        // Scrolled back to its top: a menu taller than the window would reopen where it was left.
        if (menu.contentItem && menu.contentItem.contentY !== undefined) menu.contentItem.positionViewAtBeginning()
    }

    function placeBeside() {
        if (!menu.control) return
        const spot = Placement.place(menu, menu.control, menu.alignment, menu.gap, menu.control.Window.height)
        if (spot) {
            menu.x = spot.x
            menu.y = spot.y
        }
    }

    // A menu's rows are made when it first shows, so its height is only real then: placed again
    // from it, or the first opening would cover its control.
    onOpened: placeBeside()
    onHeightChanged: if (visible) placeBeside()
    onWidthChanged: if (visible) placeBeside()
    onClosed: menu.control = null
}
