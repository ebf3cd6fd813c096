import QtQuick
import QtQuick.Controls
import Harmolade.Shell

// A list row that is a button: a faint ink wash behind the content while pressed.
AbstractButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)

    background: Rectangle {
        color: Theme.ink
        opacity: control.down ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
}
