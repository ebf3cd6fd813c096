import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// A push button of the words views: bordered (`raised` with a thin edge, `ink` text) or prominent
// (`mark` with `onMark` text), with an optional symbol before its title.
AbstractButton {
    id: button

    property bool prominent: false
    property string symbol: ""
    property real textSize: 15

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Row {
        spacing: 6
        IconImage {
            visible: button.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            source: button.symbol !== "" ? Icons.source(button.symbol) : ""
            sourceSize: Qt.size(button.textSize, button.textSize)
            color: label.color
        }
        PlainText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: button.textSize
            font.weight: button.prominent ? Font.DemiBold : Font.Normal
            color: button.prominent ? Theme.onMark : Theme.ink
        }
    }
    background: Rectangle {
        radius: 7
        color: button.prominent ? Theme.mark : Theme.raised
        border.width: button.prominent ? 0 : 1
        border.color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.5)
        opacity: button.down ? 0.75 : button.enabled ? 1 : 0.45
    }
}
