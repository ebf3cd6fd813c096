import QtQuick

// The waveform sync editor in place of the controls area.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
