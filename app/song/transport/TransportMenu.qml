import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// A menu of the transport row in the theme's colours: the raised colour behind ink, a faint ink wash
// on the highlighted entry. `openBeside` opens it against its button inside the window.
WindowMenu {
    id: menu

    palette.window: Theme.raised
    palette.base: Theme.raised
    palette.windowText: Theme.ink
    palette.text: Theme.ink
    palette.buttonText: Theme.ink
    palette.brightText: Theme.ink
    palette.light: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
    palette.midlight: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.14)
    palette.mid: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.18)
    palette.dark: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.18)
    palette.disabled.windowText: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.35)
    palette.disabled.text: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.35)

    topPadding: 6
    bottomPadding: 6

    background: Rectangle {
        implicitWidth: 200
        color: Theme.raised
        radius: 10
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
    }
}
