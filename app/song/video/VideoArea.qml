import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Web

// The embedded video of a video-only song: the player page at 16 : 9 on black, as wide as the space
// allows, at the top of the space, with the page's error laid over it. Its bottom edge in the window
// is measured for the speed list's room.
Item {
    id: area

    property var screen: null
    readonly property var video: screen ? screen.songVideo : null

    // Laid out by a column, it asks for the height of a video as wide as the column.
    implicitHeight: width * 9 / 16

    Rectangle {
        id: frame
        objectName: "videoFrame"
        readonly property real fittedWidth: Math.min(area.width, area.height * 16 / 9)
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: fittedWidth
        height: fittedWidth * 9 / 16
        color: "black"

        YouTubeVideoHost {
            objectName: "videoPlayer"
            anchors.fill: parent
            controller: area.screen ? area.screen.video : null
        }

        Rectangle {
            objectName: "videoErrorOverlay"
            anchors.fill: parent
            visible: area.video ? area.video.errorMessage !== "" : false
            color: Theme.ground

            PlainLabel {
                objectName: "videoErrorText"
                anchors.fill: parent
                anchors.margins: 12
                text: area.video ? area.video.errorMessage : ""
                // Whatever the page says is shown as plain text.
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.ink
                font.pixelSize: 15
            }
        }

        onYChanged: area.measure()
        onHeightChanged: area.measure()
    }

    function measure() {
        if (!video || !area.Window.window) return
        video.videoBottom = frame.mapToItem(null, 0, frame.height).y
    }
    onYChanged: measure()
    Component.onCompleted: measure()
    Connections {
        target: area.Window.window ? area.Window.window.contentItem : null
        function onHeightChanged() { area.measure() }
    }
}
