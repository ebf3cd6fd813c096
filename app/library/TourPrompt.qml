import QtQuick

// "New here?": the offer of the guided tour at the top of the song list. Shows nothing until the
// tour and its tutorial song arrive.
Item {
    visible: false
    implicitHeight: 0
}
