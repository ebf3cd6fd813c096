import QtQuick

// The key monitor, the commands published to the Song menu, and the keys sheet.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
