import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Words

// The "Fix this chord" sheet: the picked chord's name with Listen, a grid of roots spelled in the song's
// key, a grid of chord types on the picked root, and "No chord here". `listen` and `save` carry the picked
// chord; `dismiss` closes the sheet, after Save or on Cancel. The song screen sets `detected` and `key`
// and shows the view in a sheet of at least 480 × 480.
Rectangle {
    id: view

    property alias detected: picker.detected
    property alias key: picker.key
    readonly property ChordPicker picker: picker

    signal listen(var chord)
    signal save(var chord)
    signal dismiss()

    readonly property int largeTitleSize: 34
    readonly property int headlineSize: 17
    readonly property int subheadlineSize: 15
    readonly property int margin: 20

    implicitWidth: 480
    implicitHeight: 480
    color: Theme.ground

    ChordPicker {
        id: picker
        onListenRequested: chord => view.listen(chord)
        onSaved: chord => view.save(chord)
        onDismissed: view.dismiss()
    }

    component SectionTitle: PlainText {
        textFormat: Text.PlainText
        font.pixelSize: view.subheadlineSize
        font.weight: Font.DemiBold
        color: Theme.muted
    }

    // A cell of the root and type grids.
    component PickerCell: AbstractButton {
        id: cell
        property bool selected: false
        implicitHeight: 44
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.selected: selected
        contentItem: PlainText {
            text: cell.text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: view.headlineSize
            font.weight: Font.DemiBold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(view.headlineSize * 0.6)
            elide: Text.ElideNone
            color: cell.selected ? Theme.onMark : Theme.ink
        }
        background: Rectangle {
            radius: 10
            color: cell.selected ? Theme.mark : Theme.raised
            opacity: cell.down ? 0.75 : 1
        }
    }

    // Adaptive columns at least 64 wide, 8 apart.
    component PickerGrid: Grid {
        id: grid
        property real availableWidth: 0
        readonly property real cellWidth: (availableWidth - (columns - 1) * spacing) / columns
        columns: Math.max(1, Math.floor((availableWidth + spacing) / (64 + spacing)))
        spacing: 8
    }

    // The navigation bar: Cancel, the title, Save.
    Rectangle {
        id: bar
        width: parent.width
        height: 48
        color: Theme.surface

        WordsButton {
            objectName: "cancelButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: picker.cancelTitle
            onClicked: picker.cancel()
        }
        PlainText {
            anchors.centerIn: parent
            text: picker.title
            textFormat: Text.PlainText
            font.pixelSize: view.headlineSize
            font.weight: Font.DemiBold
            color: Theme.ink
        }
        WordsButton {
            objectName: "saveButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            prominent: true
            enabled: picker.canSave
            text: picker.saveTitle
            onClicked: picker.save()
        }
    }

    Flickable {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: content.height + 2 * view.margin
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: content
            x: view.margin
            y: view.margin
            width: body.width - 2 * view.margin
            spacing: 20

            Item {
                width: parent.width
                height: Math.max(nameText.implicitHeight, listenButton.implicitHeight)
                PlainText {
                    id: nameText
                    objectName: "pickedName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.name
                    textFormat: Text.PlainText
                    font.pixelSize: view.largeTitleSize
                    font.weight: Font.Bold
                    color: Theme.mark
                }
                WordsButton {
                    id: listenButton
                    objectName: "listenButton"
                    visible: picker.hasRoot
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "speaker.wave.2.fill"
                    text: picker.listenTitle
                    onClicked: picker.listen()
                }
            }

            Column {
                width: parent.width
                spacing: 8
                SectionTitle { text: picker.rootTitle }
                PickerGrid {
                    id: roots
                    availableWidth: parent.width
                    Repeater {
                        model: picker.rootLabels
                        PickerCell {
                            required property string modelData
                            required property int index
                            objectName: "root" + index
                            width: roots.cellWidth
                            text: modelData
                            selected: picker.root === index
                            onClicked: picker.pickRoot(index)
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                SectionTitle { text: picker.typeTitle }
                PickerGrid {
                    id: types
                    availableWidth: parent.width
                    Repeater {
                        model: picker.types
                        PickerCell {
                            required property var modelData
                            objectName: "type" + modelData.quality
                            width: types.cellWidth
                            text: modelData.label
                            selected: modelData.selected
                            onClicked: picker.pickType(modelData.quality)
                        }
                    }
                }
            }

            AbstractButton {
                id: noChordButton
                objectName: "noChordButton"
                text: picker.noChordTitle
                padding: 6
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                Accessible.role: Accessible.Button
                Accessible.checkable: true
                Accessible.name: text
                Accessible.checked: !picker.hasRoot
                onClicked: picker.pickNoChord()
                contentItem: Row {
                    spacing: 8
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        source: Icons.source(picker.noChordSymbol)
                        sourceSize: Qt.size(view.headlineSize, view.headlineSize)
                        color: noChordLabel.color
                    }
                    PlainText {
                        id: noChordLabel
                        anchors.verticalCenter: parent.verticalCenter
                        text: noChordButton.text
                        textFormat: Text.PlainText
                        font.pixelSize: view.headlineSize
                        color: picker.hasRoot ? Theme.ink : Theme.mark
                    }
                }
                background: Item {}
            }
        }
    }
}
