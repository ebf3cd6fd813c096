import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Song

// The speed button of a video song: the video's speed as a percent in a pill (with its symbol when
// there is room). A click opens the list of speeds above it, as high as its rows but no higher than
// the room between the video and the button. Everything comes from the screen's video part.
Item {
    id: control

    property var screen: null
    readonly property var video: screen ? screen.songVideo : null
    readonly property var look: video ? video.speed : ({})
    readonly property var texts: video ? video.texts : ({})
    readonly property color unlitColor: look.tint ? Theme[look.tint] : "transparent"

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    component SpeedPill: MacPill {
        minHeight: 30
        spacing: 4
        focusPolicy: Qt.NoFocus
        font.pixelSize: 13
        on: control.look.on ?? false
        unlitColor: control.unlitColor
        onClicked: if (control.video) control.video.videoSpeedButtonTapped()
    }

    FirstThatFits {
        id: label
        anchors.fill: parent

        SpeedPill {
            id: full
            objectName: "videoSpeedFull"
            text: control.look.text ?? ""
            icon.source: control.look.symbol ? Icons.source(control.look.symbol) : ""
        }
        SpeedPill {
            id: percentOnly
            objectName: "videoSpeedShort"
            text: control.look.compactText ?? ""
            display: AbstractButton.TextOnly
        }
    }

    ToolTip.visible: (full.hovered || percentOnly.hovered) && !speeds.visible  // not over the list it opened
    ToolTip.text: texts.speedHelp ?? ""
    ToolTip.delay: 700

    Accessible.role: Accessible.Button
    Accessible.name: look.accessibleName ?? ""
    Accessible.onPressAction: if (video) video.videoSpeedButtonTapped()

    // The button's top edge in the window, for the list's room.
    function measure() {
        if (!video || !control.Window.window) return
        video.videoSpeedTop = control.mapToItem(null, 0, 0).y
    }
    onYChanged: measure()
    onHeightChanged: measure()
    onVisibleChanged: measure()
    Component.onCompleted: measure()
    Connections {
        target: control.Window.window ? control.Window.window.contentItem : null
        function onHeightChanged() { control.measure() }
    }

    WindowPopup {
        id: speeds
        objectName: "videoSpeedList"
        width: 220
        height: control.video ? control.video.speedListHeight : implicitHeight
        padding: 0
        onOpened: {
            control.measure()
            // The list opens on its middle rows.
            scroller.contentY = Math.max(0, (rows.height - scroller.height) / 2)
        }
        onClosed: if (control.video) control.video.showingVideoSpeeds = false

        background: Rectangle {
            color: Theme.raised
            radius: 10
            border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
        }

        contentItem: Flickable {
            id: scroller
            objectName: "videoSpeedScroller"
            clip: true
            contentWidth: width
            contentHeight: rows.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            Column {
                id: rows
                width: scroller.width
                topPadding: 6
                bottomPadding: 6
                spacing: 0
                onHeightChanged: if (control.video) control.video.videoSpeedsHeight = height

                Repeater {
                    model: control.video ? control.video.speedRows : []
                    delegate: SpeedRow {
                        required property var modelData
                        width: rows.width
                        percentText: modelData.text
                        current: modelData.checked
                        onClicked: control.video.setVideoRate(modelData.rate)
                    }
                }
            }
        }
    }

    Connections {
        target: control.video
        function onShowingVideoSpeedsChanged() {
            if (control.video.showingVideoSpeeds && control.visible) speeds.open()
            else speeds.close()
        }
    }
}
