import QtQuick

// The loop control of the transport row.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
