import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Notation

// The fix panel under the notation while the user fixes notes: where the page editor's caret stands,
// hear and undo controls, the guitar neck, the note values, beat controls and technique tiles.
// Every text, state and command comes from `panelModel`; the neck talks to the editor itself.
// No control takes the keyboard focus: while notes are fixed, keys belong to the song screen, which
// hands them to the page's editor.
Rectangle {
    id: panel

    property FixPanelModel panelModel: FixPanelModel {}

    readonly property bool compact: panelModel.compact
    readonly property int pillTextSize: compact ? 12 : 13
    readonly property var texts: panelModel.texts

    implicitWidth: 1200
    implicitHeight: column.implicitHeight + column.anchors.topMargin + column.anchors.bottomMargin
    color: Theme.surface

    onWidthChanged: panelModel.width = width
    Component.onCompleted: panelModel.width = width

    // A text pill: Dotted, Rest, Insert beat, Delete beat.
    component TextPill: MacPill {
        property string tooltip
        focusPolicy: Qt.NoFocus
        minHeight: 30
        font.pixelSize: panel.pillTextSize
        ToolTip.visible: hovered && tooltip !== ""
        ToolTip.text: tooltip
        ToolTip.delay: 700
    }

    // Undo and Redo: a symbol in a 32-point square that is clickable as a whole.
    component SymbolButton: AbstractButton {
        id: symbolButton
        property string symbol
        property string tooltip
        implicitWidth: 32
        implicitHeight: 32
        padding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered && tooltip !== ""
        ToolTip.text: tooltip
        ToolTip.delay: 700
        contentItem: Item {
            IconImage {
                anchors.centerIn: parent
                source: Icons.source(symbolButton.symbol)
                sourceSize: Qt.size(14, 14)
                color: symbolButton.enabled ? Theme.mark
                                            : Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.5)
            }
        }
        background: Item {}
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        // Row 1: the caret's place and the hear, undo, redo and done controls.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            spacing: 6

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.alignment: Qt.AlignVCenter
                spacing: 1
                PlainLabel {
                    objectName: "caretTitle"
                    Layout.fillWidth: true
                    text: panel.panelModel.caretTitle
                    color: Theme.ink
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                PlainLabel {
                    objectName: "caretDetail"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: panel.panelModel.caretDetail
                    color: panel.panelModel.caretDetailColor
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            MacPill {
                objectName: "tabPill"
                text: panel.texts.tab.title
                icon.source: Icons.source("guitars")
                minHeight: 30
                focusPolicy: Qt.NoFocus
                enabled: panel.panelModel.tabEnabled
                ToolTip.visible: hovered
                ToolTip.text: panel.texts.tab.tooltip
                ToolTip.delay: 700
                onClicked: panel.panelModel.tabClicked()
            }
            MacPill {
                objectName: "songPill"
                text: panel.texts.song.title
                icon.source: Icons.source("waveform")
                minHeight: 30
                focusPolicy: Qt.NoFocus
                enabled: panel.panelModel.songEnabled
                ToolTip.visible: hovered
                ToolTip.text: panel.texts.song.tooltip
                ToolTip.delay: 700
                onClicked: panel.panelModel.songClicked()
            }
            SymbolButton {
                objectName: "undoButton"
                symbol: "arrow.uturn.backward"
                tooltip: panel.texts.undo.tooltip
                Accessible.name: panel.texts.undo.title
                enabled: panel.panelModel.undoEnabled
                onClicked: panel.panelModel.undoClicked()
            }
            SymbolButton {
                objectName: "redoButton"
                symbol: "arrow.uturn.forward"
                tooltip: panel.texts.redo.tooltip
                Accessible.name: panel.texts.redo.title
                enabled: panel.panelModel.redoEnabled
                onClicked: panel.panelModel.redoClicked()
            }
            Button {
                id: done
                objectName: "doneButton"
                text: panel.texts.done.title
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                leftPadding: 14
                rightPadding: 14
                topPadding: 5
                bottomPadding: 5
                ToolTip.visible: hovered
                ToolTip.text: panel.texts.done.tooltip
                ToolTip.delay: 700
                onClicked: panel.panelModel.doneClicked()
                contentItem: PlainText {
                    text: done.text
                    color: Theme.onMark
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: done.down ? Qt.darker(Theme.mark, 1.15) : Theme.mark
                }
            }
        }

        // Row 2: the neck and the controls column.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 170
            spacing: 14

            Fretboard {
                objectName: "fretboard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                editor: panel.panelModel.editor
                cornerRadius: 12
                Accessible.name: panel.texts.neck.title
                Accessible.role: Accessible.Graphic
            }

            ColumnLayout {
                objectName: "controlsColumn"
                Layout.preferredWidth: panel.compact ? 320 : 430
                Layout.maximumWidth: Layout.preferredWidth
                Layout.alignment: Qt.AlignVCenter
                spacing: 8

                RowLayout {
                    spacing: 6
                    Row {
                        spacing: 4
                        Repeater {
                            model: panel.panelModel.noteValues
                            delegate: AbstractButton {
                                objectName: "noteValue" + modelData.value
                                implicitWidth: 32
                                implicitHeight: 30
                                padding: 0
                                hoverEnabled: true
                                focusPolicy: Qt.NoFocus
                                Accessible.name: modelData.name
                                ToolTip.visible: hovered
                                ToolTip.text: modelData.tooltip
                                ToolTip.delay: 700
                                onClicked: panel.panelModel.noteValueClicked(modelData.value)
                                contentItem: NoteValue {
                                    value: modelData.value
                                    color: modelData.selected ? Theme.mark : Theme.ink
                                    Accessible.ignored: true
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: modelData.selected ? Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.22)
                                                              : Theme.raised
                                }
                            }
                        }
                    }
                    TextPill {
                        objectName: "dotted"
                        visible: !panel.compact
                        text: panel.texts.dotted.title
                        on: panel.panelModel.dottedOn
                        enabled: panel.panelModel.dottedEnabled
                        tooltip: panel.texts.dotted.tooltip
                        onClicked: panel.panelModel.dottedClicked()
                    }
                    TextPill {
                        objectName: "rest"
                        visible: !panel.compact
                        text: panel.texts.rest.title
                        on: panel.panelModel.restOn
                        enabled: panel.panelModel.restEnabled
                        tooltip: panel.texts.rest.tooltip
                        onClicked: panel.panelModel.restClicked()
                    }
                }

                RowLayout {
                    id: compactBeatRow
                    visible: panel.compact
                    spacing: 6

                    // Four pills share the compact column. Where the desktop's font is wider than the
                    // pills were drawn for, their side padding gives way (down to 6) so that the row
                    // still fits instead of running past the panel.
                    readonly property real textWidth: Math.ceil(dottedText.advanceWidth) + Math.ceil(restText.advanceWidth)
                                                      + Math.ceil(insertText.advanceWidth) + Math.ceil(deleteText.advanceWidth)
                    readonly property real sidePadding: Math.max(6, Math.min(12, Math.floor((318 - 3 * spacing - textWidth) / 8)))
                    TextMetrics { id: dottedText; font.pixelSize: 12; font.weight: Font.DemiBold; text: panel.texts.dotted.title }
                    TextMetrics { id: restText; font.pixelSize: 12; font.weight: Font.DemiBold; text: panel.texts.rest.title }
                    TextMetrics { id: insertText; font.pixelSize: 12; font.weight: Font.DemiBold; text: panel.texts.insertBeat.title }
                    TextMetrics { id: deleteText; font.pixelSize: 12; font.weight: Font.DemiBold; text: panel.texts.deleteBeat.title }

                    TextPill {
                        leftPadding: compactBeatRow.sidePadding
                        rightPadding: compactBeatRow.sidePadding
                        objectName: "dotted"
                        text: panel.texts.dotted.title
                        on: panel.panelModel.dottedOn
                        enabled: panel.panelModel.dottedEnabled
                        tooltip: panel.texts.dotted.tooltip
                        onClicked: panel.panelModel.dottedClicked()
                    }
                    TextPill {
                        leftPadding: compactBeatRow.sidePadding
                        rightPadding: compactBeatRow.sidePadding
                        objectName: "rest"
                        text: panel.texts.rest.title
                        on: panel.panelModel.restOn
                        enabled: panel.panelModel.restEnabled
                        tooltip: panel.texts.rest.tooltip
                        onClicked: panel.panelModel.restClicked()
                    }
                    TextPill {
                        leftPadding: compactBeatRow.sidePadding
                        rightPadding: compactBeatRow.sidePadding
                        objectName: "insertBeat"
                        text: panel.texts.insertBeat.title
                        enabled: panel.panelModel.insertBeatEnabled
                        tooltip: panel.texts.insertBeat.tooltip
                        onClicked: panel.panelModel.insertBeatClicked()
                    }
                    TextPill {
                        leftPadding: compactBeatRow.sidePadding
                        rightPadding: compactBeatRow.sidePadding
                        objectName: "deleteBeat"
                        text: panel.texts.deleteBeat.title
                        enabled: panel.panelModel.deleteBeatEnabled
                        tooltip: panel.texts.deleteBeat.tooltip
                        onClicked: panel.panelModel.deleteBeatClicked()
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: panel.panelModel.techniqueRows
                        delegate: RowLayout {
                            id: techniqueRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 4
                            Repeater {
                                model: techniqueRow.modelData
                                delegate: TechniqueTile {
                                    required property var modelData
                                    objectName: "technique_" + modelData.name
                                    // Room by what each shows, so a long title is not cut while a
                                    // short one has room to spare.
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: naturalWidth
                                    title: modelData.title
                                    key: modelData.key
                                    on: modelData.on
                                    enabled: panel.panelModel.techniquesEnabled
                                    onClicked: panel.panelModel.techniqueClicked(modelData.name)
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    visible: !panel.compact
                    Layout.fillWidth: true
                    spacing: 6
                    TextPill {
                        objectName: "insertBeat"
                        text: panel.texts.insertBeat.title
                        enabled: panel.panelModel.insertBeatEnabled
                        tooltip: panel.texts.insertBeat.tooltip
                        onClicked: panel.panelModel.insertBeatClicked()
                    }
                    TextPill {
                        objectName: "deleteBeat"
                        text: panel.texts.deleteBeat.title
                        enabled: panel.panelModel.deleteBeatEnabled
                        tooltip: panel.texts.deleteBeat.tooltip
                        onClicked: panel.panelModel.deleteBeatClicked()
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
