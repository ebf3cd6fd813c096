import QtQuick

// The one kind of item that follows a playback clock: its children bind to `time`, so a tick of the
// clock (sixty a second while playing) re-evaluates only what they show. It takes the implicit
// size of its first child.
Item {
    id: reader

    property QtObject clock: null
    readonly property real time: clock ? clock.time : 0

    implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
    implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
}
