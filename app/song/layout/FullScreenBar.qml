import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell

// The controls floating over the tab in full screen: play or pause (once something is loaded), the
// content-mode menu (for a song with chords) and the button that leaves full screen, in a raised
// capsule. It comes and goes with a fade and a slight scale.
Item {
    id: bar
    property var screen: null
    property bool shown: false
    readonly property var layout: screen ? screen.layout : null
    readonly property var texts: layout ? layout.texts : ({})

    implicitWidth: capsule.width + 32
    implicitHeight: capsule.height + 32
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.95
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    SoftShadow {
        anchors.fill: capsule
        radius: 8
        offsetY: 3
        cornerRadius: capsule.radius
    }
    Rectangle {
        id: capsule
        objectName: "fullScreenCapsule"
        x: 16
        y: 16
        width: row.implicitWidth + 8
        height: row.implicitHeight
        radius: height / 2
        color: Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, 0.92)

        Row {
            id: row
            x: 4
            spacing: 4

            ThemedToolButton {
                objectName: "fullScreenPlay"
                visible: bar.layout ? bar.layout.fullScreenPlayShown : false
                width: 48
                height: 48
                display: AbstractButton.IconOnly
                icon.source: Icons.source(bar.layout ? bar.layout.playPauseSymbol : "play.fill")
                icon.width: 20
                icon.height: 20
                icon.color: Theme.mark
                focusPolicy: Qt.NoFocus
                Accessible.name: bar.layout ? bar.layout.playPauseLabel : ""
                background: null
                onClicked: bar.layout.fullScreenPlayPause()
            }
            ContentModeMenu {
                id: modeMenu
                objectName: "fullScreenModeMenu"
                visible: bar.layout ? bar.layout.fullScreenModeMenuShown : false
                screen: bar.screen
                leftPadding: 10
                rightPadding: 10
                implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: 48
                contentItem: Row {
                    spacing: 4
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modeMenu.title
                        color: Theme.mark
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 9
                        height: 9
                        sourceSize: Qt.size(9, 9)
                        source: Icons.source(bar.texts.chevronSymbol ?? "chevron.down")
                        color: Theme.mark
                    }
                }
            }
            ThemedToolButton {
                objectName: "exitFullScreen"
                width: 48
                height: 48
                display: AbstractButton.IconOnly
                text: bar.texts.exitFullScreen ?? ""
                icon.source: Icons.source(bar.texts.exitFullScreenSymbol ?? "arrow.down.right.and.arrow.up.left")
                icon.width: 18
                icon.height: 18
                icon.color: Theme.ink
                focusPolicy: Qt.NoFocus
                Accessible.name: text
                background: null
                onClicked: bar.layout.exitFullScreen()
            }
        }
    }
}
