import QtQuick
import QtQuick.Shapes
import Harmolade.Shell

// A circular progress ring: a faint whole-circle track and, over it, an arc from 12 o'clock
// clockwise for the part done. Both strokes stay inside the frame the caller gives. The arc shows
// `fraction` clamped to 0…1 and eases to each new value; the ring draws no text of its own.
Item {
    id: ring
    property real fraction: 0
    property real lineWidth: 6
    // The arc's share of the circle: follows `fraction`, clamped, over 0.4 s easing out.
    property real drawnFraction: Math.max(0, Math.min(1, fraction))
    Behavior on drawnFraction {
        NumberAnimation { duration: 400; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    readonly property real radius: Math.max(0, (Math.min(width, height) - lineWidth) / 2)

    implicitWidth: 56
    implicitHeight: 56

    Shape {
        anchors.fill: parent
        antialiasing: true
        // Smooth edges where the scene graph draws the paths as geometry.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        ShapePath {
            objectName: "track"
            strokeColor: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.25)
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360
            }
        }
        ShapePath {
            objectName: "arc"
            // Nothing at all for an empty ring: a round cap would draw a dot.
            strokeColor: ring.drawnFraction > 0 ? Theme.mark : "transparent"
            strokeWidth: ring.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -90
                sweepAngle: 360 * ring.drawnFraction
            }
        }
    }
}
