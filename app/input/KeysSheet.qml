import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Input

// The sheet that lists the keyboard shortcuts. A modal window over the window that opens it
// (its transientParent), in the theme's palette; Escape and "Done" close it. It only shows text: the
// screens that own the keys handle them.
ThemedWindow {
    id: sheet

    readonly property int keysColumnWidth: 148

    function dismiss() { close() }

    title: "Keys"
    width: placement.width
    height: placement.height
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    modality: Qt.WindowModal

    SheetPlacement {
        id: placement
        sheetWindow: sheet
        preferredWidth: 860
        preferredHeight: 620
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: sheet.dismiss()
    }

    component KeysSection: Column {
        id: section
        required property var content
        spacing: 7

        PlainLabel {
            text: section.content.title
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.mark
        }
        Repeater {
            model: section.content.rows
            delegate: Item {
                id: row
                required property var modelData
                width: section.width
                height: Math.max(description.implicitHeight, keys.y + keys.implicitHeight)

                PlainLabel {
                    id: keys
                    width: sheet.keysColumnWidth
                    anchors.baseline: description.baseline
                    text: row.modelData.keys
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                    color: Theme.muted
                }
                PlainLabel {
                    id: description
                    x: sheet.keysColumnWidth + 10
                    width: row.width - x
                    text: row.modelData.description
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    color: Theme.ink
                }
            }
        }
    }

    Column {
        anchors.fill: parent

        Item {
            width: parent.width
            height: header.implicitHeight + 32

            PlainLabel {
                id: header
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Keys"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.ink
            }
            ThemedButton {
                objectName: "done"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                font.weight: Font.DemiBold
                text: "Done"
                onClicked: sheet.dismiss()
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.raised
        }

        ScrollView {
            id: scroll
            width: parent.width
            height: parent.height - y
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            Item {
                id: columns
                readonly property real columnWidth: (width - 32 - 28) / 2
                width: scroll.availableWidth
                implicitHeight: Math.max(leftColumn.implicitHeight, rightColumn.implicitHeight) + 32

                Column {
                    id: leftColumn
                    x: 16
                    y: 16
                    width: columns.columnWidth
                    Repeater {
                        model: KeysTable.leftColumn
                        delegate: KeysSection {
                            required property var modelData
                            content: modelData
                            width: leftColumn.width
                        }
                    }
                }
                Column {
                    id: rightColumn
                    x: leftColumn.x + leftColumn.width + 28
                    y: 16
                    width: columns.columnWidth
                    spacing: 20
                    Repeater {
                        model: KeysTable.rightColumn
                        delegate: KeysSection {
                            required property var modelData
                            content: modelData
                            width: rightColumn.width
                        }
                    }
                }
            }
        }
    }
}
