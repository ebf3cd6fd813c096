import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A menu item that shows its action's key at its trailing edge, as desktop menus do, so the keys can
// be found. The key is the action's shortcut written as Linux writes it ("Ctrl+N").
MenuItem {
    id: item

    readonly property string keyText: action && typeof action.shortcut === "string" ? action.shortcut : ""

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
            color: item.palette.windowText
        }
        PlainText {
            id: key
            objectName: "menuItemKey"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: item.keyText !== ""
            text: item.keyText
            font: item.font
            color: item.palette.windowText
            opacity: 0.6
        }
    }
}
