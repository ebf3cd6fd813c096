import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// The toolbar's content-mode control: a capsule naming what is shown ("Tab", "Chords" or "Words")
// that opens the content-mode menu. The toolbar places it first.
ContentModeMenu {
    id: item
    objectName: "contentModeToolbarItem"

    leftPadding: 12
    rightPadding: 12
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)

    contentItem: Row {
        spacing: 4
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: item.title
            maximumLineCount: 1
            color: Theme.mark
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            sourceSize: Qt.size(10, 10)
            source: Icons.source(item.texts.chevronSymbol ?? "chevron.down")
            color: Theme.mark
        }
    }
    background: Rectangle {
        radius: height / 2
        color: Theme.raised
    }
}
