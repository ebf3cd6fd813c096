import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// One playing technique of the fix panel: its title and key letter on a rounded tile, marked while
// the technique is on at the caret, lit while hovered, dimmed while it takes no clicks.
AbstractButton {
    id: tile

    property string title
    property string key
    property bool on: false

    readonly property color titleColor: !enabled ? Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.5)
                                                 : on ? Theme.mark : Theme.ink
    readonly property color keyColor: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, enabled ? 0.8 : 0.4)
    readonly property bool tinted: hovered && enabled
    // The width its title and key take at their full size, for rows that share their room by it.
    readonly property real naturalWidth: leftPadding + rightPadding + (contentItem ? contentItem.implicitWidth : 0)

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitWidth: 80
    implicitHeight: 30
    leftPadding: 7
    rightPadding: 7
    topPadding: 0
    bottomPadding: 0
    Accessible.name: title

    contentItem: RowLayout {
        spacing: 4
        PlainText {
            objectName: "tileTitle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: tile.title
            color: tile.titleColor
            font.pixelSize: 12
            font.weight: Font.Medium
            // Shrinks a little in a narrow tile before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
        }
        PlainText {
            objectName: "tileKey"
            Layout.fillHeight: true
            text: tile.key
            color: tile.keyColor
            font.pixelSize: 10
            verticalAlignment: Text.AlignVCenter
        }
    }

    background: Rectangle {
        radius: 8
        color: tile.on ? Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.22) : Theme.raised

        Rectangle {
            objectName: "hoverTint"
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
            visible: tile.tinted
        }
    }
}
