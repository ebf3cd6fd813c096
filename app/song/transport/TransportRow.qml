import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Practice
import Harmolade.Song

// The transport row: the play button in the middle between two groups of equal width. On the left
// the collapse button, the time readout, pitch, loop and the mute-your-part button; on the right
// the sync control, speed, clicks, the song's length and the mix button. When the row does not fit,
// pitch, loop and clicks take their compact form and the mute button shows the speaker alone; when
// that does not fit either, the speed drops its symbol, the sync control shows its symbol alone and
// the readout makes do with its least room. Collapsed, the row keeps collapse, mute, sync, speed,
// play and mix.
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

    // One candidate of the row. Positioners rather than layouts: a candidate that was hidden while
    // another one fitted must be in place the moment it is shown.
    component Line: Item {
        id: line
        property bool compact: false
        // The narrowest form: the compact one with the short speed and sync labels.
        property bool narrow: false
        // The narrowest readout keeps the time and the bar whole and drops the section's name.
        readonly property real readoutRoom: narrow ? Math.max(60, Math.ceil(leastReadout.advanceWidth)) : 150
        readonly property bool collapsed: row.panel ? row.panel.collapsed : false
        // Each side group gets the room of the wider one, so the play button stays in the middle.
        readonly property real sideWidth: Math.max(leading.implicitWidth, trailing.implicitWidth)
        readonly property real sideRoom: Math.max(0, (width - play.width) / 2 - 10)

        implicitWidth: 2 * sideWidth + play.implicitWidth + 20
        implicitHeight: Math.max(play.implicitHeight, leadingStart.implicitHeight, trailingStart.implicitHeight)

        // Collapse and readout at the left edge, pitch, loop and mute against the play button, at
        // least 8 apart.
        Item {
            id: leading
            width: line.sideRoom
            height: line.height
            // With the readout's full room, whatever room it has now.
            implicitWidth: 30 + (line.collapsed ? 0 : 8 + line.readoutRoom) + 8 + leadingEnd.implicitWidth

            Row {
                id: leadingStart
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                EdgeButton {
                    objectName: "collapseButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: row.panel ? row.panel.look.collapseSymbol : ""
                    onClicked: if (row.screen) row.screen.playerControlsCollapsed = !row.screen.playerControlsCollapsed
                    Accessible.name: row.panel ? row.panel.look.collapseName : ""
                }
                ClockReader {
                    id: readout
                    objectName: "timeReadout"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !line.collapsed
                    clock: row.screen ? row.screen.player.clock : null
                    // A fixed room, so that the row's fit does not change with every tick.
                    width: Math.max(line.readoutRoom, Math.min(150, leading.width - 8 - leadingEnd.implicitWidth - 38))
                    implicitWidth: 150
                    implicitHeight: 16
                    clip: true

                    readonly property var value: {
                        if (!row.panel) return ({})
                        row.panel.readoutInputs
                        return row.panel.readout(readout.time)
                    }
                    // The time and the bar stay whole: the section's name gives way, elided, and goes
                    // with its comma when not even a few letters of it fit.
                    readonly property real sectionRoom: width - timeLabel.implicitWidth - gapLabel.implicitWidth
                                                        - barMetrics.advanceWidth
                    readonly property bool sectionShown: (value.section ?? "") !== ""
                                                         && sectionRoom >= leastSection.advanceWidth

                    TextMetrics {
                        id: barMetrics
                        font.pixelSize: 11
                        text: readout.value.bar ?? ""
                    }

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        PlainLabel {
                            id: timeLabel
                            objectName: "readoutTime"
                            text: readout.value.time ?? ""
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 11
                        }
                        PlainLabel {
                            id: gapLabel
                            text: readout.value.section ? "  " : ""
                            color: Theme.muted
                            font.pixelSize: 11
                        }
                        PlainLabel {
                            objectName: "readoutSection"
                            visible: readout.sectionShown
                            width: Math.min(implicitWidth, Math.max(0, readout.sectionRoom))
                            text: readout.value.section ?? ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.mark
                            font.pixelSize: 11
                        }
                        PlainLabel {
                            objectName: "readoutBar"
                            text: (readout.sectionShown ? readout.value.bar : readout.value.barAlone) ?? ""
                            textFormat: Text.PlainText
                            color: Theme.muted
                            font.pixelSize: 11
                        }
                    }
                }
            }
            Row {
                id: leadingEnd
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                PitchMenu {
                    objectName: line.compact ? "compactRowPitch" : "rowPitch"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !line.collapsed
                    screen: row.screen
                    compact: line.compact
                }
                LoopButton {
                    objectName: line.compact ? "compactRowLoop" : "rowLoop"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !line.collapsed
                    screen: row.screen
                    compact: line.compact
                }
                MutePartButton {
                    objectName: line.compact ? "compactMutePart" : "mutePart"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.panel ? row.panel.showsMutePart : false
                    screen: row.screen
                    compact: line.compact
                }
            }
        }

        AbstractButton {
            id: play
            objectName: "playButton"
            anchors.centerIn: parent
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
            // The tour's play step rings this button.
            CoachTarget {
                anchors.fill: parent
                step: 0
                active: row.screen ? row.screen.tour.step === 0 : false
                targets: row.screen ? row.screen.coachTargets : null
            }
        }

        // Sync, speed and clicks against the play button, the length and the mix button at the right
        // edge, at least 8 apart.
        Item {
            id: trailing
            anchors.right: parent.right
            width: line.sideRoom
            height: line.height
            implicitWidth: trailingStart.implicitWidth + 8 + trailingEnd.implicitWidth

            Row {
                id: trailingStart
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                SyncButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.screen ? row.screen.hasTabFile : false
                    screen: row.screen
                    compact: line.compact
                    shortLabel: line.narrow
                }
                SpeedButton {
                    anchors.verticalCenter: parent.verticalCenter
                    screen: row.screen
                    compact: line.compact
                    shortLabel: line.narrow
                }
                MetronomeMenu {
                    objectName: line.compact ? "compactRowClicks" : "rowClicks"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !line.collapsed
                    screen: row.screen
                    compact: line.compact
                }
            }
            Row {
                id: trailingEnd
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                PlainLabel {
                    objectName: "songLength"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !line.collapsed
                    text: row.screen ? row.screen.timeText(row.screen.player.duration) : ""
                    color: Theme.muted
                    font.pixelSize: 11
                }
                EdgeButton {
                    objectName: "mixButton"
                    anchors.verticalCenter: parent.verticalCenter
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
    }

    // The least room of a readout: the song's length as a time and a two-digit bar, without the
    // section's name. Fixed for the song, so the row's fit does not change with every tick.
    TextMetrics {
        id: leastReadout
        font.pixelSize: 11
        text: (row.screen ? row.screen.timeText(row.screen.player.duration) : "0:00") + "  bar 00"
    }
    // The least of a section's name worth showing, elided.
    TextMetrics {
        id: leastSection
        font.pixelSize: 11
        text: "Ver\u2026"
    }

    Line { objectName: "fullRow"; width: row.width; height: row.height }
    Line { objectName: "compactRow"; width: row.width; height: row.height; compact: true }
    Line { objectName: "narrowRow"; width: row.width; height: row.height; compact: true; narrow: true }
}
