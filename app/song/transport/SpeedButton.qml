import QtQuick

// The speed control of the transport row.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
