import QtQuick

// The sheet of the tab's sections, bars and tracks.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
