import QtQuick

// The sync control of the transport row and the video bar.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
