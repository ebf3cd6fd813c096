import QtQuick

// The tour's coach mark over the song screen.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
