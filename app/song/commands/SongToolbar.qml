import QtQuick

// The song screen's toolbar.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
