import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Song

// The control bar of a video song, in place of the player panel, two rows stacked 12 apart: a note
// that such a song lacks features with a help button that says why, then the find-your-copy button
// with the tools (the tab's sync, the video's speed). The second row takes the first layout that fits
// its width: the button with its icon beside the tools, the button's text alone beside the tools, or
// the button above the tools. The controls area pads it. Everything comes from the screen's video part.
ColumnLayout {
    id: bar

    property var screen: null
    readonly property var video: screen ? screen.songVideo : null
    readonly property var texts: video ? video.texts : ({})

    spacing: 12

    RowLayout {
        objectName: "videoFeaturesExplainer"
        Layout.fillWidth: true
        spacing: 8

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 4

            PlainLabel {
                objectName: "videoFeatureTitle"
                Layout.fillWidth: true
                text: bar.texts.featuresTitle ?? ""
                color: Theme.ink
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            PlainLabel {
                objectName: "videoFeatureDetail"
                Layout.fillWidth: true
                text: bar.texts.featuresDetail ?? ""
                color: Theme.muted
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }

        AbstractButton {
            id: help
            objectName: "videoHelpButton"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 32
            implicitHeight: 32
            focusPolicy: Qt.NoFocus
            contentItem: IconImage {
                source: Icons.source(bar.texts.helpSymbol ?? "questionmark.circle")
                sourceSize: Qt.size(32, 32)
                color: Theme.muted
            }
            background: null
            Accessible.name: bar.texts.helpName ?? ""
            onClicked: if (bar.video) bar.video.explainVideoLimits()

            WindowPopup {
                id: limits
                objectName: "videoLimitsPopup"
                width: 280 + leftPadding + rightPadding
                padding: 12
                onClosed: if (bar.video) bar.video.explainingVideo = false

                background: Rectangle {
                    color: Theme.raised
                    radius: 10
                    border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.12)
                }
                contentItem: PlainLabel {
                    objectName: "videoLimitsHelp"
                    width: 280
                    text: bar.texts.limitsHelp ?? ""
                    wrapMode: Text.Wrap
                    color: Theme.ink
                    font.pixelSize: 15
                }
            }
        }
    }

    // One find button and one tools row, placed by the layout that fits. The widths each layout
    // needs come from unseen copies of the button's label, never from what is shown, so the choice
    // cannot feed back into itself.
    Item {
        id: controls
        objectName: "videoBarControls"
        Layout.fillWidth: true

        // "withIcon", "textOnly" or "stacked".
        readonly property string chosenLayout: width >= withIconWidth ? "withIcon"
                                             : width >= textOnlyWidth ? "textOnly" : "stacked"
        readonly property real buttonTextWidth: findCopy.leftPadding + findCopy.rightPadding + textOnlyLabel.implicitWidth
        readonly property real buttonIconWidth: findCopy.leftPadding + findCopy.rightPadding + withIconLabel.implicitWidth
        readonly property real toolsWidth: tools.implicitWidth
        readonly property real withIconWidth: buttonIconWidth + 10 + toolsWidth
        readonly property real textOnlyWidth: buttonTextWidth + 10 + toolsWidth
        readonly property bool stacked: chosenLayout === "stacked"

        implicitWidth: withIconWidth
        implicitHeight: stacked ? findCopy.implicitHeight + 10 + tools.implicitHeight
                                : Math.max(findCopy.implicitHeight, tools.implicitHeight)

        // The button's label in both forms, unseen, for the widths.
        component ButtonLabel: IconLabel {
            visible: false
            spacing: findCopy.spacing
            icon: findCopy.icon
            text: findCopy.text
            font: findCopy.font
        }
        ButtonLabel { id: withIconLabel; display: AbstractButton.TextBesideIcon }
        ButtonLabel { id: textOnlyLabel; display: AbstractButton.TextOnly }

        Button {
            id: findCopy
            objectName: "findYourCopyButton"
            readonly property bool withIcon: controls.chosenLayout !== "textOnly"
            x: 0
            y: controls.stacked ? 0 : (controls.height - height) / 2
            focusPolicy: Qt.NoFocus
            text: bar.texts.findYourCopy ?? ""
            font.pixelSize: 13
            font.weight: Font.DemiBold
            spacing: 6
            icon.source: Icons.source(bar.texts.findYourCopySymbol ?? "music.note.house")
            icon.width: 16
            icon.height: 16
            icon.color: Theme.onMark
            leftPadding: 14
            rightPadding: 14
            topPadding: 7
            bottomPadding: 7
            contentItem: IconLabel {
                spacing: findCopy.spacing
                display: findCopy.withIcon ? AbstractButton.TextBesideIcon : AbstractButton.TextOnly
                icon: findCopy.icon
                text: findCopy.text
                font: findCopy.font
                color: Theme.onMark
            }
            background: Rectangle {
                radius: 7
                color: findCopy.down ? Qt.darker(Theme.mark, 1.15) : findCopy.hovered ? Qt.lighter(Theme.mark, 1.08) : Theme.mark
            }
            onClicked: if (bar.video) bar.video.findYourCopy()
        }

        // The tools: sync with a tab, a spacer, the speed button when the video offers two speeds.
        RowLayout {
            id: tools
            objectName: "videoTools"
            x: controls.stacked ? 0 : findCopy.width + 10
            y: controls.stacked ? findCopy.implicitHeight + 10 : (controls.height - height) / 2
            width: controls.width - x
            spacing: 10

            SyncButton {
                objectName: "videoSyncButton"
                Layout.alignment: Qt.AlignVCenter
                visible: bar.video ? bar.video.showsSyncButton : false
                screen: bar.screen
            }
            Item {
                Layout.fillWidth: true
            }
            VideoSpeedButton {
                objectName: "videoSpeedButton"
                Layout.alignment: Qt.AlignVCenter
                visible: bar.video ? bar.video.showsSpeedButton : false
                screen: bar.screen
            }
        }
    }

    Connections {
        target: bar.video
        function onExplainingVideoChanged() {
            if (bar.video.explainingVideo) limits.open()
            else limits.close()
        }
    }
}
