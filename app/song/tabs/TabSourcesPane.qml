import QtQuick

// Where to get a tab for the song when it has none.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
