import QtQuick

// The tab's sheets: where to get a tab, the tab browser and its explainer, the file picker, undoing all fixes.
// Placed by the song screen; empty until it is built.
Item {
    property var screen: null
}
