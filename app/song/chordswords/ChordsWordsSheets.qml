import QtQuick

// The chord fix sheet, the word fix and the question whether to share fixes.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
