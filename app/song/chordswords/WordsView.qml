import QtQuick

// The song's words with their chords.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
