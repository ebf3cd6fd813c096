import QtQuick

// The transport's sheets and popovers: the speed list, the speed trainer, the tuner.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
