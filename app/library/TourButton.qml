import QtQuick

// The sidebar's "Take the tour" button. Shows nothing until the tour and its tutorial song arrive.
Item {
    visible: false
    implicitWidth: 0
    implicitHeight: 0
}
