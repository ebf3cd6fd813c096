import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// One segment of a picker in the theme (a TabBar's button): the chosen one on the raised colour in
// ink, the others on the surface in the muted colour, as the library's pickers are drawn. Qt's own
// look would draw the style's grey tabs.
TabButton {
    id: segment

    hoverEnabled: true
    font.pixelSize: 13

    contentItem: PlainLabel {
        text: segment.text
        font.pixelSize: segment.font.pixelSize
        font.weight: segment.checked ? Font.DemiBold : Font.Normal
        color: segment.checked ? Theme.ink : Theme.muted
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 26
        radius: 6
        color: segment.checked ? Theme.raised
             : segment.hovered ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.05) : Theme.surface
    }
}
