import QtQuick

// The panel that shows a sync change for adjusting or undoing.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
