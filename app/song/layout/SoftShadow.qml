import QtQuick

// A shadow drawn as a few widening rounded rectangles behind an item, without a shader effect (the
// software renderer has none). `radius` is how far it spreads, `strength` its opacity at the edge.
Item {
    id: shadow
    property real radius: 10
    property real strength: 0.35
    property real cornerRadius: 0
    property real offsetY: 0
    readonly property int layers: 5

    Repeater {
        model: shadow.layers
        Rectangle {
            required property int index
            readonly property real spread: shadow.radius * (index + 1) / shadow.layers
            x: -spread
            y: -spread + shadow.offsetY
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.cornerRadius + spread
            color: "black"
            opacity: shadow.strength / shadow.layers
        }
    }
}
