import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Song

// The control row of a video-only song, in place of the player panel: play, the video's speed, the
// tab's sync, a note that such a song lacks features with a help button that says why, and a button
// that looks for an own copy of the song. The controls area pads it. Everything comes from the
// screen's video part.
Item {
    id: row

    property var screen: null
    readonly property var video: screen ? screen.songVideo : null
    readonly property var texts: video ? video.texts : ({})

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 10

        AbstractButton {
            id: play
            objectName: "videoPlayButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 40
            implicitHeight: 40
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            contentItem: IconImage {
                objectName: "videoPlaySymbol"
                readonly property string symbol: row.video ? row.video.playSymbol : "play.circle.fill"
                source: Icons.source(symbol)
                sourceSize: Qt.size(40, 40)
                color: Theme.mark
            }
            background: null
            onClicked: if (row.video) row.video.videoPlayButtonTapped()

            ToolTip.visible: hovered
            ToolTip.text: row.texts.playHelp ?? ""
            ToolTip.delay: 700
            Accessible.name: row.video ? row.video.playAccessibleName : ""
        }

        VideoSpeedButton {
            objectName: "videoSpeedButton"
            Layout.alignment: Qt.AlignVCenter
            visible: row.video ? row.video.showsSpeedButton : false
            screen: row.screen
        }

        SyncButton {
            objectName: "videoSyncButton"
            Layout.alignment: Qt.AlignVCenter
            visible: row.video ? row.video.showsSyncButton : false
            screen: row.screen
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 12
        }

        ColumnLayout {
            objectName: "videoFeatureNote"
            // Never wraps: with too little room each line is cut short.
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: 0
            Layout.preferredWidth: implicitWidth
            spacing: 2

            PlainLabel {
                objectName: "videoFeatureTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: row.texts.featuresTitle ?? ""
                color: Theme.ink
                font.pixelSize: 15
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "videoFeatureDetail"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: row.texts.featuresDetail ?? ""
                color: Theme.muted
                font.pixelSize: 11
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        AbstractButton {
            id: help
            objectName: "videoHelpButton"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 28
            implicitHeight: 28
            focusPolicy: Qt.NoFocus
            contentItem: Item {
                IconImage {
                    anchors.centerIn: parent
                    source: Icons.source(row.texts.helpSymbol ?? "questionmark.circle")
                    sourceSize: Qt.size(17, 17)
                    color: Theme.muted
                }
            }
            background: null
            Accessible.name: row.texts.helpName ?? ""
            onClicked: if (row.video) row.video.explainVideoLimits()

            WindowPopup {
                id: limits
                objectName: "videoLimitsPopup"
                width: 280 + leftPadding + rightPadding
                padding: 12
                onClosed: if (row.video) row.video.explainingVideo = false

                background: Rectangle {
                    color: Theme.raised
                    radius: 10
                    border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
                }
                contentItem: PlainLabel {
                    objectName: "videoLimitsHelp"
                    width: 280
                    text: row.texts.limitsHelp ?? ""
                    wrapMode: Text.Wrap
                    color: Theme.ink
                    font.pixelSize: 15
                }
            }
        }

        Button {
            id: findCopy
            objectName: "findYourCopyButton"
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            focusPolicy: Qt.NoFocus
            text: row.texts.findYourCopy ?? ""
            icon.source: Icons.source(row.texts.findYourCopySymbol ?? "music.note.house")
            icon.width: 16
            icon.height: 16
            icon.color: Theme.onMark
            leftPadding: 14
            rightPadding: 14
            topPadding: 7
            bottomPadding: 7
            contentItem: IconLabel {
                spacing: 6
                display: AbstractButton.TextBesideIcon
                icon: findCopy.icon
                text: findCopy.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.onMark
            }
            background: Rectangle {
                radius: 7
                color: findCopy.down ? Qt.darker(Theme.mark, 1.15) : findCopy.hovered ? Qt.lighter(Theme.mark, 1.08) : Theme.mark
            }
            onClicked: if (row.video) row.video.findYourCopy()
        }
    }

    Connections {
        target: row.video
        function onExplainingVideoChanged() {
            if (row.video.explainingVideo) limits.open()
            else limits.close()
        }
    }
}
