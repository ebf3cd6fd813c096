import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// A toolbar button: its symbol, then its title, with its help as the tooltip.
ThemedToolButton {
    id: button
    property string symbol: ""
    property string help: ""

    display: AbstractButton.TextBesideIcon
    icon.source: symbol !== "" ? Icons.source(symbol) : ""
    icon.color: Theme.ink
    icon.width: 16
    icon.height: 16
    focusPolicy: Qt.NoFocus
    palette.buttonText: Theme.ink
    Accessible.name: text
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 700
}
