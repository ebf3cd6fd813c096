import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// A choice among a few in the theme: a rounded face of the raised colour with the choice in ink and a
// chevron, opening a list on the surface colour. Qt's own look would draw the style's grey panel among
// the theme's controls.
ComboBox {
    id: box

    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10 + indicator.width + spacing
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45

    contentItem: PlainLabel {
        text: box.displayText
        font: box.font
        color: Theme.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: IconImage {
        x: box.width - width - 10
        y: (box.height - height) / 2
        width: 12
        height: 12
        sourceSize: Qt.size(12, 12)
        source: Icons.source("chevron.down")
        color: Theme.muted
    }

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 28
        radius: 7
        color: Theme.raised

        Rectangle {
            objectName: "hoverTint"
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
            visible: box.enabled && (box.hovered || box.pressed)
        }
    }

    delegate: ItemDelegate {
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: box.highlightedIndex === index
        contentItem: PlainLabel {
            text: box.textRole && modelData && modelData[box.textRole] !== undefined ? modelData[box.textRole] : modelData
            font: box.font
            color: Theme.ink
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: parent.highlighted ? Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.22) : "transparent"
            radius: 5
        }
    }

    popup: Popup {
        y: box.height + 2
        width: box.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            color: Theme.surface
            border.color: Theme.tile
            radius: 7
        }
    }
}
