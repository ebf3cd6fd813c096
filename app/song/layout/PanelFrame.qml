import QtQuick
import Harmolade.Shell

// The frame of a panel over the top of the tab: 12 points of padding inside a raised rounded
// rectangle, 8 points of room around it. The panel goes in as the frame's only child, filling it.
Item {
    id: frame
    default property alias content: inner.data
    readonly property Item panel: inner.children.length > 0 ? inner.children[0] : null

    implicitHeight: panel ? panel.implicitHeight + 2 * 12 + 2 * 8 : 0

    Rectangle {
        anchors.fill: parent
        anchors.margins: 8
        radius: 12
        color: Theme.raised
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: 8 + 12
    }
}
