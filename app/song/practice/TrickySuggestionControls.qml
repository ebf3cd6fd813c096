import QtQuick

// The offer to mark a looped stretch as tricky.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
