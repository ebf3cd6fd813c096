import QtQuick
import Harmolade.Shell

// A one-point line between two rows or columns of the song screen.
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.35)
}
