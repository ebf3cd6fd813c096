import QtQuick

// The embedded video of a video-only song.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
