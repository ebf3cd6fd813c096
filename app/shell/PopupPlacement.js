.pragma library

// Where a popup goes against the control it belongs to, in its parent's coordinates: below the
// control when it fits there, above it when it does not and there is more room above. `alignment`
// lines it up with the control's "leading" or "trailing" edge or its "center"; `windowHeight` is the
// height of the control's window. Returns the point and whether it opens above.
function place(popup, control, alignment, gap, windowHeight) {
    const host = popup.parent
    if (!control || !host || !(windowHeight > 0)) return null
    const margin = Math.max(0, popup.margins)
    const top = control.mapToItem(null, 0, 0).y
    const roomBelow = windowHeight - margin - (top + control.height + gap)
    const roomAbove = top - gap - margin
    const above = popup.height > roomBelow && roomAbove > roomBelow
    const across = alignment === "leading" ? 0
                 : alignment === "trailing" ? control.width - popup.width
                 : (control.width - popup.width) / 2
    const down = above ? -gap - popup.height : control.height + gap
    const at = control.mapToItem(host, across, down)
    return { x: Math.round(at.x), y: Math.round(at.y), above: above }
}
