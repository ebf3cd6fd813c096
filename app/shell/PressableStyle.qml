import QtQuick
import QtQuick.Controls

// A button that shrinks a little about its centre while pressed, and springs back more slowly.
AbstractButton {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    transformOrigin: Item.Center

    states: State {
        name: "pressed"
        when: control.down
        PropertyChanges { target: control; scale: 0.97 }
    }
    transitions: [
        Transition {
            to: "pressed"
            NumberAnimation { property: "scale"; duration: 100; easing.type: Easing.OutQuad }
        },
        Transition {
            from: "pressed"
            NumberAnimation { property: "scale"; duration: 160; easing.type: Easing.OutQuad }
        }
    ]
}
