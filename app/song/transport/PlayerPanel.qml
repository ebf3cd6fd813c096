import QtQuick

// The player controls at the foot of the screen: transport row, stem mix, position bar.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
