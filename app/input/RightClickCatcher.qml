import QtQuick

// Lies over other items and reacts to a right-button press and to nothing else: left clicks,
// drags, hovering and the wheel reach the items beneath. The press it takes opens no context menu.
MouseArea {
    signal action()

    acceptedButtons: Qt.RightButton
    hoverEnabled: false
    onPressed: mouse => action()
}
