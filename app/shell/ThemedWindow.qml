import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// A window in the theme's colours: its controls, menus and dialogs take the palette below, and the
// theme's mark colour is their accent.
ApplicationWindow {
    color: Theme.ground

    palette.window: Theme.ground
    palette.windowText: Theme.ink
    palette.base: Theme.surface
    palette.alternateBase: Theme.raised
    palette.text: Theme.ink
    palette.button: Theme.raised
    palette.buttonText: Theme.ink
    palette.brightText: Theme.onMark
    palette.highlight: Theme.mark
    palette.highlightedText: Theme.onMark
    palette.light: Theme.tile
    palette.midlight: Theme.raised
    palette.mid: Theme.tile
    palette.dark: Theme.surface
    palette.shadow: Theme.ground
    palette.placeholderText: Theme.muted
    palette.toolTipBase: Theme.raised
    palette.toolTipText: Theme.ink
    palette.link: Theme.accent
    // Disabled controls and menu entries fade, so they never pass for enabled ones.
    palette.disabled.windowText: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.35)
    palette.disabled.text: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.35)
    palette.disabled.buttonText: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.35)
    palette.disabled.button: Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, 0.5)
}
