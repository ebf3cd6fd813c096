import QtQuick
import QtQuick.Shapes
import Harmolade.Shell

// The bubble's little arrow, 18 by 9: filled with the bubble's colour, with only its two slanted
// sides stroked, so the base that lies on the bubble's border is not drawn across it.
Shape {
    id: arrow
    property bool pointingUp: true
    property color fill: Theme.raised
    property color stroke: Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.7)

    width: 18
    height: 9
    antialiasing: true

    ShapePath {
        strokeColor: "transparent"
        fillColor: arrow.fill
        startX: 0; startY: arrow.pointingUp ? arrow.height : 0
        PathLine { x: arrow.width / 2; y: arrow.pointingUp ? 0 : arrow.height }
        PathLine { x: arrow.width; y: arrow.pointingUp ? arrow.height : 0 }
    }
    ShapePath {
        strokeColor: arrow.stroke
        strokeWidth: 1
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        joinStyle: ShapePath.MiterJoin
        miterLimit: 10
        startX: 0; startY: arrow.pointingUp ? arrow.height : 0
        PathLine { x: arrow.width / 2; y: arrow.pointingUp ? 0 : arrow.height }
        PathLine { x: arrow.width; y: arrow.pointingUp ? arrow.height : 0 }
    }
}
