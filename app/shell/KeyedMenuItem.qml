import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// A menu item that shows its key at its trailing edge, as desktop menus do, so the keys can be found:
// its action's shortcut, or the key its menu gives it, written as Linux writes it ("Ctrl+N"). A
// disabled item's text fades, in every menu, so it never passes for one that can be chosen.
MenuItem {
    id: item

    property string keyText: action && typeof action.shortcut === "string" ? action.shortcut : ""
    readonly property color textColor: enabled ? Theme.ink : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.35)

    icon.color: textColor

    contentItem: Item {
        readonly property real arrowPadding: item.subMenu && item.arrow ? item.arrow.width + item.spacing : 0
        readonly property real indicatorPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        implicitWidth: label.implicitWidth + (item.keyText !== "" ? key.implicitWidth + 32 : 0)
        implicitHeight: Math.max(label.implicitHeight, key.implicitHeight)

        IconLabel {
            id: label
            anchors.left: parent.left
            anchors.right: key.visible ? key.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: parent.indicatorPadding
            rightPadding: key.visible ? 16 : parent.arrowPadding
            spacing: item.spacing
            display: item.display
            alignment: Qt.AlignLeft
            icon: item.icon
            text: item.text
            font: item.font
            color: item.textColor
        }
        PlainText {
            id: key
            objectName: "menuItemKey"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: item.keyText !== ""
            text: item.keyText
            font: item.font
            color: item.textColor
            opacity: 0.6
        }
    }
}
