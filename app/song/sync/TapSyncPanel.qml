import QtQuick

// The panel shown while the page waits for the tapped note.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
