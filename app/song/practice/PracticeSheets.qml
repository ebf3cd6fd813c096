import QtQuick

// Practice's sheets and questions: the practice panel, the question whether the song is learned.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
