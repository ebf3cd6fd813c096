import QtQuick

// What the controls area shows while no recording is loaded: the song being made ready, or a failure.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
