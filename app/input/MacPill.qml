import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// The capsule look of small buttons (tool bar, transport, fix panel): coloured by an on/off
// state, lit while hovered, dimmed when disabled. Title and icon both show; give the icon
// through `icon.source`.
AbstractButton {
    id: pill

    property bool on: false
    property real minHeight: 28
    // The colour of an unlit pill's title and icon, when the control gives one (transparent: ink).
    property color unlitColor: "transparent"

    // What the pill shows: the colour of its title and icon, its fill and whether the hover
    // tint lies over it.
    readonly property color foreground: !enabled ? Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.5)
                                                 : on ? Theme.mark : unlitColor.a > 0 ? unlitColor : Theme.ink
    readonly property color fill: on ? Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.22) : Theme.raised
    readonly property bool tinted: hovered && enabled

    hoverEnabled: true
    display: AbstractButton.TextBesideIcon
    spacing: 6
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: 13
    font.weight: Font.DemiBold
    icon.width: 16
    icon.height: 16
    icon.color: foreground

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(minHeight, implicitContentHeight + topPadding + bottomPadding)

    contentItem: IconLabel {
        spacing: pill.spacing
        mirrored: pill.mirrored
        display: pill.display
        icon: pill.icon
        text: pill.text
        font: pill.font
        color: pill.foreground
    }

    background: Rectangle {
        implicitHeight: pill.minHeight
        radius: height / 2
        color: pill.fill

        Rectangle {
            objectName: "hoverTint"
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
            visible: pill.tinted
        }
    }
}
