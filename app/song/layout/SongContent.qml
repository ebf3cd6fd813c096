import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Notation
import Harmolade.Song

// The song screen's content: the notation page over the controls area, with the notice line between.
// The full layout (chord and words views, the chord lane, the side panel, the video column, full
// screen) takes its place later.
Rectangle {
    id: content
    property var screen: null
    readonly property bool hasRecording: screen !== null && screen.player.duration > 0

    color: Theme.ground

    TabWebView {
        id: notation
        objectName: "notation"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: notice.top
        controller: content.screen ? content.screen.tab : null
    }

    Item {
        id: notice
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: controls.top
        height: noticeText.text === "" ? 0 : noticeText.implicitHeight + 12
        clip: true

        Label {
            id: noticeText
            objectName: "notice"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 24)
            text: content.screen ? content.screen.note : ""
            color: Theme.ink
            elide: Text.ElideRight
        }
    }

    Rectangle {
        id: controls
        objectName: "controlsArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: content.hasRecording ? panel.implicitHeight : status.implicitHeight
        color: Theme.surface

        PlayerPanel {
            id: panel
            anchors.fill: parent
            visible: content.hasRecording
            screen: content.screen
        }
        PreparationStatus {
            id: status
            anchors.fill: parent
            visible: !content.hasRecording
            screen: content.screen
        }
    }
}
