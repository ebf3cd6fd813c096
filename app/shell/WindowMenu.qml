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

    function openBeside(control) {
        const spot = Placement.place(menu, control, menu.alignment, menu.gap, control.Window.height)
        if (spot) {
            menu.x = spot.x
            menu.y = spot.y
        }
        menu.open()
    }
}
