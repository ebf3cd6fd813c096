import QtQuick

// The controls over the bars selected in the tab.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
