import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// A push button in the theme: a rounded face of the raised colour with the title in ink, in the mark
// colour with the title in onMark when highlighted (the one the view prefers), no face at all when
// flat (the title in mark). Lit while hovered, darker while pressed, faded when disabled. Qt's own
// look would draw the style's grey panel among the theme's controls.
Button {
    id: button

    readonly property color face: highlighted ? Theme.mark : flat ? "transparent" : Theme.raised
    readonly property color titleColor: highlighted ? Theme.onMark : flat ? Theme.mark : Theme.ink

    hoverEnabled: true
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

    contentItem: IconLabel {
        spacing: button.spacing
        mirrored: button.mirrored
        display: button.display
        icon: button.icon
        text: button.text
        font: button.font
        color: button.titleColor
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: 7
        color: button.face

        Rectangle {
            objectName: "hoverTint"
            anchors.fill: parent
            radius: parent.radius
            color: button.down ? Qt.rgba(0, 0, 0, 0.18) : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
            visible: button.enabled && (button.down || button.hovered)
        }
    }
}
