import QtQuick

// The row of songs arriving from the account's other devices. Shows nothing until library sync
// reports arrivals.
Item {
    property var sync: null
    visible: false
    implicitHeight: 0
}
