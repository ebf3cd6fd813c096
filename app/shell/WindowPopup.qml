import QtQuick
import QtQuick.Controls
import "PopupPlacement.js" as Placement

// A popup that always lies inside its window: it hangs below the control it belongs to when there is
// room, flips above it when there is not (a control in the bottom row opens upwards), and its
// margins keep it off the window's edges, shrinking it when the window is smaller than the popup.
// Escape and a press outside close it.
Popup {
    id: popup

    // The control the popup hangs from; the popup's parent unless given.
    property Item control: parent
    // Where it lines up with the control across: "center", "leading" or "trailing" edge.
    property string alignment: "center"
    property real gap: 6
    // True while it opens above its control (set by place()).
    property bool above: false

    margins: 8
    // Escape reaches a popup only while it has the focus.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Places the popup against its control; before it shows and whenever its size changes while open.
    function place() {
        const spot = Placement.place(popup, popup.control, popup.alignment, popup.gap,
                                         popup.control ? popup.control.Window.height : 0)
        if (!spot) return
        popup.x = spot.x
        popup.y = spot.y
        popup.above = spot.above
    }

    // Placed again once it has shown: on its first opening its content may only take its real size
    // then, and a popup placed from a guess would cover its control or float away from it.
    onAboutToShow: place()
    onOpened: place()
    onImplicitHeightChanged: if (visible) place()
    onImplicitWidthChanged: if (visible) place()
    onHeightChanged: if (visible) place()
    onWidthChanged: if (visible) place()
}
