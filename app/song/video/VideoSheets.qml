import QtQuick

// A video song's sheets and popovers: finding an own copy, why features are missing, the speeds.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
