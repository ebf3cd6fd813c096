import QtQuick
import Harmolade.Shell
import Harmolade.Song

// The song screen's content. The main column holds the top row (the notation area and, for a
// video-only song, the video column), the chord lane, and the controls area under a divider; the side
// panel stands beside it after a divider on a wide screen, or floats over its trailing edge on a narrow
// one, leaving the bottom 104 points free. The tour's coach mark lies over everything. In full screen
// the side panel, the controls area and the video column's width go; the notation page, the player and
// the video stay alive in every arrangement. Which piece shows where is the layout's (SongLayout).
Rectangle {
    id: content
    property var screen: null
    readonly property var layout: screen ? screen.layout : null
    readonly property string sidePanel: layout ? layout.sidePanel : "none"
    readonly property real panelWidth: layout ? layout.texts.sidePanelWidth : 320

    color: Theme.ground

    // The width of the whole content, on every change.
    onWidthChanged: if (layout && width > 0) layout.screenWidth = width
    onLayoutChanged: if (layout && width > 0) layout.screenWidth = width

    Item {
        id: mainColumn
        objectName: "mainColumn"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: content.sidePanel === "beside" ? content.width - content.panelWidth - 1 : content.width

        // ---- the top row ----
        Item {
            id: topRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: lane.top

            NotationArea {
                objectName: "notationArea"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: videoColumn.left
                screen: content.screen
            }
            Rectangle {
                id: videoColumn
                objectName: "videoColumn"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                visible: content.layout ? content.layout.videoColumnShown : false
                width: visible ? content.layout.videoColumnWidth : 0
                clip: true
                color: Theme.ground
                Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

                Loader {
                    objectName: "videoAreaLoader"
                    anchors.left: parent.left
                    anchors.top: parent.top
                    // The column's width while shown: in full screen the column closes over the video.
                    width: content.layout ? Math.min(content.layout.texts.videoColumnWidth, content.width / 2) : 480
                    height: parent.height
                    active: videoColumn.visible
                    sourceComponent: VideoArea { screen: content.screen }
                }
            }
        }

        // ---- the chord lane ----
        Column {
            id: lane
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: controls.top
            Divider {
                width: parent.width
                visible: laneLoader.active
            }
            Loader {
                id: laneLoader
                objectName: "chordLaneLoader"
                width: parent.width
                active: content.layout ? content.layout.chordLaneShown : false
                sourceComponent: ChordLane { screen: content.screen }
            }
        }

        // ---- the controls area ----
        Column {
            id: controls
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: content.layout ? content.layout.controlsArea !== "none" : true
            height: visible ? implicitHeight : 0
            Divider { width: parent.width }
            ControlsArea {
                objectName: "controlsArea"
                width: parent.width
                height: implicitHeight
                screen: content.screen
            }
        }

        // ---- the floating side panel ----
        Item {
            objectName: "floatingSidePanel"
            visible: content.sidePanel === "floating"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.bottomMargin: content.layout ? content.layout.texts.floatingBottomInset : 104
            width: content.panelWidth + 1

            SoftShadow {
                anchors.fill: parent
                radius: 10
            }
            Divider {
                id: floatingDivider
                vertical: true
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
            }
            Loader {
                anchors.left: floatingDivider.right
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                active: parent.visible
                sourceComponent: SidePanel { screen: content.screen }
            }
        }
    }

    // ---- the side panel beside the notation ----
    Divider {
        id: besideDivider
        vertical: true
        visible: content.sidePanel === "beside"
        anchors.left: mainColumn.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
    Loader {
        objectName: "besideSidePanel"
        anchors.left: besideDivider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        active: content.sidePanel === "beside"
        sourceComponent: SidePanel { screen: content.screen }
    }

    // ---- the tour ----
    SongCoachOverlay {
        objectName: "coachOverlay"
        anchors.fill: parent
        visible: content.layout ? !content.layout.fullScreen : true
        screen: content.screen
    }
}
