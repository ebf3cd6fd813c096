import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Song

// The transport row: the play button in the middle between two groups of equal width. On the left
// the collapse button, the time readout, pitch, loop and the mute-your-part button; on the right
// the sync control, speed, clicks, the song's length and the mix button. When the row does not fit,
// pitch, loop and clicks take their compact form and the mute button shows the speaker alone.
// Collapsed, the row keeps collapse, mute, sync, speed, play and mix.
FirstThatFits {
    id: row

    property var screen: null

    readonly property var transport: screen ? screen.transport : null
    readonly property var panel: transport ? transport.panel : null

    component EdgeButton: AbstractButton {
        id: edge
        property string symbol: ""
        property color tint: Theme.muted
        property real symbolSize: 14
        implicitWidth: 30
        implicitHeight: 34
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        contentItem: Item {
            IconImage {
                anchors.centerIn: parent
                width: edge.symbolSize + 2
                height: edge.symbolSize + 2
                sourceSize: Qt.size(width, height)
                source: edge.symbol !== "" ? Icons.source(edge.symbol) : ""
                color: edge.tint
            }
        }
        background: Item {}
    }

    component Line: RowLayout {
        id: line
        property bool compact: false
        readonly property bool collapsed: row.panel ? row.panel.collapsed : false
        readonly property real sideWidth: Math.max(leading.implicitWidth, trailing.implicitWidth)

        spacing: 10

        RowLayout {
            id: leading
            spacing: 8
            Layout.fillWidth: true
            Layout.minimumWidth: line.sideWidth
            Layout.preferredWidth: line.sideWidth

            EdgeButton {
                objectName: "collapseButton"
                symbol: row.panel ? row.panel.look.collapseSymbol : ""
                onClicked: if (row.screen) row.screen.playerControlsCollapsed = !row.screen.playerControlsCollapsed
                Accessible.name: row.panel ? row.panel.look.collapseName : ""
            }
            ClockReader {
                id: readout
                objectName: "timeReadout"
                visible: !line.collapsed
                clock: row.screen ? row.screen.player.clock : null
                Layout.preferredWidth: 150
                Layout.minimumWidth: 60
                implicitHeight: 16
                clip: true

                readonly property var value: {
                    if (!row.panel) return ({})
                    row.panel.readoutInputs
                    return row.panel.readout(readout.time)
                }

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        objectName: "readoutTime"
                        text: readout.value.time ?? ""
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                    Label {
                        text: readout.value.section ? "  " : ""
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                    Label {
                        objectName: "readoutSection"
                        text: readout.value.section ?? ""
                        textFormat: Text.PlainText
                        color: Theme.mark
                        font.pixelSize: 11
                    }
                    Label {
                        objectName: "readoutBar"
                        text: readout.value.bar ?? ""
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: 11
                    }
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            PitchMenu {
                objectName: line.compact ? "compactRowPitch" : "rowPitch"
                visible: !line.collapsed
                screen: row.screen
                compact: line.compact
            }
            LoopButton {
                objectName: line.compact ? "compactRowLoop" : "rowLoop"
                visible: !line.collapsed
                screen: row.screen
                compact: line.compact
            }
            MutePartButton {
                objectName: line.compact ? "compactMutePart" : "mutePart"
                visible: row.panel ? row.panel.showsMutePart : false
                screen: row.screen
                compact: line.compact
            }
        }

        AbstractButton {
            objectName: "playButton"
            implicitWidth: 44
            implicitHeight: 44
            focusPolicy: Qt.NoFocus
            contentItem: IconImage {
                sourceSize: Qt.size(40, 40)
                fillMode: Image.Pad
                source: row.panel ? Icons.source(row.panel.look.playSymbol) : ""
                color: Theme.mark
            }
            background: Item {}
            onClicked: if (row.transport) row.transport.playButtonTapped()
            Accessible.name: row.panel ? row.panel.look.playName : ""
            ToolTip.visible: hovered
            ToolTip.text: row.panel ? row.panel.texts.playHelp : ""
            ToolTip.delay: 700
            // The tour's play step rings this button once the tour's targets are reported from views.
        }

        RowLayout {
            id: trailing
            spacing: 8
            Layout.fillWidth: true
            Layout.minimumWidth: line.sideWidth
            Layout.preferredWidth: line.sideWidth

            SyncButton {
                visible: row.screen ? row.screen.hasTabFile : false
                screen: row.screen
                compact: line.compact
            }
            SpeedButton {
                screen: row.screen
                compact: line.compact
            }
            MetronomeMenu {
                objectName: line.compact ? "compactRowClicks" : "rowClicks"
                visible: !line.collapsed
                screen: row.screen
                compact: line.compact
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            Label {
                objectName: "songLength"
                visible: !line.collapsed
                text: row.screen ? row.screen.timeText(row.screen.player.duration) : ""
                color: Theme.muted
                font.pixelSize: 11
            }
            EdgeButton {
                objectName: "mixButton"
                symbol: row.panel ? row.panel.texts.mixSymbol : ""
                symbolSize: 15
                tint: row.panel && row.panel.mixShown ? Theme.mark : Theme.muted
                onClicked: if (row.transport) row.transport.mixButtonTapped()
                Accessible.name: row.panel ? row.panel.look.mixName : ""
                ToolTip.visible: hovered
                ToolTip.text: row.panel ? row.panel.texts.mixHelp : ""
                ToolTip.delay: 700
            }
        }
    }

    Line { objectName: "fullRow"; width: row.width }
    Line { objectName: "compactRow"; width: row.width; compact: true }
}
