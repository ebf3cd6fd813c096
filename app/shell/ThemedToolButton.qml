import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// A tool bar button in the theme: no face at rest, a rounded one of the raised colour while checked or
// pressed, a faint ink tint while hovered. Qt's own look would draw the style's grey panel.
ToolButton {
    id: button

    hoverEnabled: true

    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: 7
        color: button.checked || button.down ? Theme.raised
             : button.hovered && button.enabled ? Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07) : "transparent"
    }
}
