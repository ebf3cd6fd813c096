import QtQuick
import Harmolade.Shell

// A chord name on one line: the root part at `size`, the suffix at 0.62 × `size` raised by
// 0.36 × `size`, then "/" and the bass at `size`. Given an `availableWidth` it shrinks, down to
// `minimumScale` of its size, to fit, and is cut where it still does not. Its baseline is its
// `baselineOffset`, so it lines up and centres like a text.
Item {
    id: name

    property string root: ""
    property string suffix: ""
    property string bass: ""
    property real size: 17
    property int weight: Font.DemiBold
    property color color: Theme.ink
    property real availableWidth: -1  // none: always the full size
    property real minimumScale: 1

    // The three runs side by side at the full size.
    readonly property real naturalWidth: rootRun.advance.width
                                         + (suffix !== "" ? suffixRun.advance.width : 0)
                                         + (bass !== "" ? bassRun.advance.width : 0)
    readonly property real fit: availableWidth < 0 || naturalWidth <= availableWidth || naturalWidth <= 0
                                ? 1 : Math.max(minimumScale, availableWidth / naturalWidth)

    readonly property real rise: size * 0.36
    readonly property real ascent: Math.max(rootRun.baselineOffset,
                                            suffix !== "" ? suffixRun.baselineOffset + rise : 0)
    readonly property real descent: Math.max(rootRun.height - rootRun.baselineOffset,
                                             suffix !== "" ? suffixRun.height - suffixRun.baselineOffset - rise : 0)

    implicitWidth: Math.min(naturalWidth * fit, availableWidth < 0 ? naturalWidth : availableWidth)
    implicitHeight: (ascent + descent) * fit
    baselineOffset: ascent * fit
    clip: naturalWidth * fit > width + 0.5

    Accessible.role: Accessible.StaticText
    Accessible.name: bass !== "" ? root + suffix + "/" + bass : root + suffix

    Item {
        id: runs
        width: name.naturalWidth
        height: name.ascent + name.descent
        scale: name.fit
        transformOrigin: Item.TopLeft

        PlainText {
            id: rootRun
            y: name.ascent - baselineOffset
            text: name.root
            textFormat: Text.PlainText
            font.pixelSize: Math.max(1, Math.round(name.size))
            font.weight: name.weight
            color: name.color
            Accessible.ignored: true
        }
        PlainText {
            id: suffixRun
            x: rootRun.advance.width
            y: name.ascent - name.rise - baselineOffset
            visible: name.suffix !== ""
            text: name.suffix
            textFormat: Text.PlainText
            font.pixelSize: Math.max(1, Math.round(name.size * 0.62))
            font.weight: name.weight
            color: name.color
            Accessible.ignored: true
        }
        PlainText {
            id: bassRun
            x: rootRun.advance.width + (name.suffix !== "" ? suffixRun.advance.width : 0)
            y: name.ascent - baselineOffset
            visible: name.bass !== ""
            text: "/" + name.bass
            textFormat: Text.PlainText
            font.pixelSize: Math.max(1, Math.round(name.size))
            font.weight: name.weight
            color: name.color
            Accessible.ignored: true
        }
    }
}
