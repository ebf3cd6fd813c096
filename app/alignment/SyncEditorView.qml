import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQml.Models
import Harmolade.Alignment
import Harmolade.Input
import Harmolade.Shell

// The sync editor's panel: the header with the source menu and Done, the strip (or a progress
// indicator while its waveform is on its way), the selected handle's row or a line of help, and the
// play, clock, Undo and More controls. Every text, state and command is `editor`'s; so are the keys,
// through the monitor behind the panel. No control takes the keyboard focus, so the keys always reach it.
Rectangle {
    id: view

    property SyncEditor editor: SyncEditor {}

    readonly property var texts: editor.texts

    // Text sizes standing in for the headline, subheadline, footnote, caption and title-3 styles.
    readonly property int headlineSize: 15
    readonly property int subheadlineSize: 13
    readonly property int footnoteSize: 12
    readonly property int captionSize: 11
    readonly property int title3Size: 20

    function dimmed(c) { return Qt.rgba(c.r, c.g, c.b, 0.5) }

    implicitWidth: 900
    implicitHeight: 360
    color: Theme.surface

    Component.onCompleted: editor.appear()

    // The editor's keys, before the window's other key handling.
    SongKeyMonitor {
        objectName: "keyMonitor"
        handler: view.editor
    }

    // A symbol-only button with a border: the handle row's move and pin buttons.
    component BorderedSymbolButton: AbstractButton {
        id: bordered
        property string symbol
        property bool destructive: false
        readonly property color tint: !enabled ? view.dimmed(Theme.muted) : destructive ? Theme.tricky : Theme.ink
        implicitWidth: 36
        implicitHeight: 28
        padding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.text: text
        ToolTip.delay: 700
        contentItem: Item {
            IconImage {
                anchors.centerIn: parent
                source: Icons.source(bordered.symbol)
                sourceSize: Qt.size(16, 16)
                color: bordered.tint
            }
        }
        background: Rectangle {
            radius: 6
            color: bordered.down ? Qt.lighter(Theme.raised, 1.3) : bordered.hovered ? Qt.lighter(Theme.raised, 1.15)
                                                                                      : Theme.raised
        }
    }

    // A button without a border: a symbol, and a title beside it when it has one.
    component PlainSymbolButton: AbstractButton {
        id: plain
        property string symbol
        property int symbolSize: 16
        property color tint: Theme.ink
        property bool showsTitle: false
        readonly property color shown: enabled ? tint : view.dimmed(Theme.muted)
        padding: 2
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 5
            IconImage {
                source: Icons.source(plain.symbol)
                sourceSize: Qt.size(plain.symbolSize, plain.symbolSize)
                color: plain.shown
                opacity: plain.down ? 0.7 : 1
            }
            PlainLabel {
                visible: plain.showsTitle
                text: plain.text
                color: plain.shown
                font.pixelSize: view.subheadlineSize
            }
        }
        background: Item {}
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        // Header: the title, the source menu and Done.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            PlainLabel {
                objectName: "title"
                text: view.texts.title
                color: Theme.ink
                font.pixelSize: view.headlineSize
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: sourceButton
                objectName: "sourceButton"
                text: view.editor.sourceTitle
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                padding: 4
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: view.editor.sourceAccessibleName
                onClicked: sourceMenu.popup(sourceButton, 0, sourceButton.height)
                contentItem: RowLayout {
                    spacing: 5
                    IconImage {
                        source: Icons.source("waveform")
                        sourceSize: Qt.size(16, 16)
                        color: sourceButton.hovered ? Theme.ink : Theme.muted
                    }
                    PlainLabel {
                        text: sourceButton.text
                        color: Theme.ink
                        font.pixelSize: view.subheadlineSize
                        font.weight: Font.DemiBold
                    }
                }
                background: Item {}

                Menu {
                    id: sourceMenu
                    objectName: "sourceMenu"
                    title: view.texts.waveformMenu
                    Instantiator {
                        model: view.editor.sources
                        delegate: KeyedMenuItem {
                            objectName: "source_" + modelData.value
                            text: modelData.title
                            checkable: true
                            checked: modelData.value === view.editor.source
                            onTriggered: view.editor.source = modelData.value
                        }
                        onObjectAdded: (index, item) => sourceMenu.insertItem(index, item)
                        onObjectRemoved: (index, item) => sourceMenu.removeItem(item)
                    }
                }
            }
            Button {
                id: doneButton
                objectName: "doneButton"
                Layout.leftMargin: 8
                text: view.texts.done
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                leftPadding: 14
                rightPadding: 14
                topPadding: 5
                bottomPadding: 5
                onClicked: view.editor.done()
                contentItem: PlainText {
                    text: doneButton.text
                    color: Theme.onMark
                    font.pixelSize: view.subheadlineSize
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: doneButton.down ? Qt.darker(Theme.mark, 1.15) : Theme.mark
                }
            }
        }

        // The strip on the ground colour, its corners rounded.
        Rectangle {
            objectName: "stripArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            color: Theme.ground
            radius: 10
            clip: true

            Loader {
                objectName: "stripLoader"
                anchors.fill: parent
                active: view.editor.hasWaveform
                sourceComponent: SyncStrip {
                    objectName: "strip"
                    color: view.editor.stripColor
                    waveform: view.editor.waveform
                    clock: view.editor.clock
                    isPlaying: view.editor.isPlaying
                    handles: view.editor.handles
                    beats: view.editor.beats
                    map: view.editor.map
                    selected: view.editor.selected
                    viewStart: view.editor.viewStart
                    pointsPerSecond: view.editor.pointsPerSecond
                    onViewStartChanged: view.editor.viewStart = viewStart
                    onPointsPerSecondChanged: view.editor.pointsPerSecond = pointsPerSecond
                    onSeek: time => view.editor.seek(time)
                    onSelect: handle => view.editor.select(handle)
                    onDrop: (handle, time) => view.editor.pin(handle, time)
                }
            }
            BusyIndicator {
                objectName: "progress"
                anchors.centerIn: parent
                visible: view.editor.showsProgress
                running: visible
            }
            // The strip's square corners covered by the panel's colour: a rounded clip.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -4
                radius: 14
                color: "transparent"
                border.width: 4
                border.color: Theme.surface
            }
        }

        // The selected handle, or the help.
        Item {
            Layout.fillWidth: true
            Layout.minimumHeight: 44
            implicitHeight: Math.max(44, view.editor.hasSelectedHandle ? handleRow.implicitHeight
                                                                         : help.implicitHeight)

            RowLayout {
                id: handleRow
                objectName: "handleRow"
                anchors.fill: parent
                visible: view.editor.hasSelectedHandle
                spacing: 10

                ColumnLayout {
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 2
                    PlainLabel {
                        objectName: "handleTitle"
                        text: view.editor.handleTitle
                        color: Theme.ink
                        font.pixelSize: view.subheadlineSize
                        font.weight: Font.DemiBold
                    }
                    PlainLabel {
                        objectName: "handleSubtitle"
                        Layout.maximumWidth: handleRow.width - buttons.implicitWidth - 20
                        text: view.editor.handleSubtitle
                        color: Theme.muted
                        font.pixelSize: view.captionSize
                        elide: Text.ElideRight
                    }
                }
                Item { Layout.fillWidth: true }
                RowLayout {
                    id: buttons
                    spacing: 10
                    BorderedSymbolButton {
                        objectName: "moveEarlier"
                        symbol: "chevron.left"
                        text: view.texts.moveEarlier
                        onClicked: view.editor.nudge(view.editor.selectedHandle, -1)
                    }
                    BorderedSymbolButton {
                        objectName: "moveLater"
                        symbol: "chevron.right"
                        text: view.texts.moveLater
                        onClicked: view.editor.nudge(view.editor.selectedHandle, 1)
                    }
                    BorderedSymbolButton {
                        objectName: "removePin"
                        visible: view.editor.selectedHandlePinned
                        symbol: "pin.slash"
                        destructive: true
                        text: view.texts.removePin
                        onClicked: view.editor.unpin(view.editor.selectedHandle)
                    }
                    BorderedSymbolButton {
                        objectName: "pinHere"
                        visible: !view.editor.selectedHandlePinned
                        symbol: "pin"
                        text: view.texts.pinHere
                        onClicked: view.editor.pinHere(view.editor.selectedHandle)
                    }
                }
            }

            PlainLabel {
                id: help
                objectName: "help"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !view.editor.hasSelectedHandle
                text: view.texts.help
                color: Theme.muted
                font.pixelSize: view.footnoteSize
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
            }
        }

        // Play, the clock, Undo and More.
        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            PlainSymbolButton {
                objectName: "playButton"
                symbol: view.editor.playSymbol
                symbolSize: 40
                tint: Theme.mark
                text: view.editor.playName
                onClicked: view.editor.playPause()
            }
            ClockText {
                objectName: "clock"
                clock: view.editor.clock
                format: seconds => view.editor.formatTime(seconds)
            }
            Item { Layout.fillWidth: true }
            PlainSymbolButton {
                objectName: "undoButton"
                symbol: "arrow.uturn.backward"
                showsTitle: true
                text: view.texts.undo
                enabled: view.editor.canUndo
                onClicked: view.editor.undoLast()
            }
            PlainSymbolButton {
                id: moreButton
                objectName: "moreButton"
                symbol: "ellipsis.circle"
                symbolSize: view.title3Size
                text: view.texts.more
                Accessible.role: Accessible.ButtonMenu
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)

                Menu {
                    id: moreMenu
                    objectName: "moreMenu"
                    KeyedMenuItem {
                        objectName: "autoSyncItem"
                        text: view.texts.autoSync
                        icon.source: Icons.source("wand.and.stars")
                        icon.color: Theme.ink
                        onTriggered: view.editor.autoSync()
                    }
                    KeyedMenuItem {
                        objectName: "clearAllItem"
                        // Absent, not just disabled, while the map holds no sync point.
                        visible: view.editor.canClearAll
                        height: visible ? implicitHeight : 0
                        text: view.texts.clearAll
                        icon.source: Icons.source("trash")
                        icon.color: Theme.tricky
                        palette.windowText: Theme.tricky
                        palette.text: Theme.tricky
                        onTriggered: view.editor.clearAll()
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }
    }
}
