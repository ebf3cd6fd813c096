import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input
import Harmolade.Song

// The player controls, top to bottom: why nothing plays while no sound device answers, the note
// while the stems are being made, the choice between the stems and the original recording, the mix
// grid, the position bar and the transport row. Which of them show is the panel model's to say.
ColumnLayout {
    id: controls

    property var screen: null

    readonly property var transport: screen ? screen.transport : null
    readonly property var panel: transport ? transport.panel : null

    spacing: 8

    // No sound device answers: why Play does nothing, for as long as none does.
    PlainLabel {
        objectName: "outputUnavailableNote"
        visible: controls.screen ? controls.screen.player.outputUnavailable : false
        Layout.fillWidth: true
        text: controls.screen ? controls.screen.player.outputUnavailableText : ""
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.ink
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }

    StemsProgressNote {
        objectName: "stemsProgressNote"
        visible: controls.panel ? controls.panel.showsProgressNote : false
        screen: controls.screen
        Layout.fillWidth: true
    }

    // Stems or Original, segmented, 220 wide.
    Rectangle {
        id: picker
        objectName: "originalPicker"
        visible: controls.panel ? controls.panel.showsPicker : false
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 220
        implicitHeight: 26
        radius: 7
        color: Theme.raised
        Accessible.role: Accessible.PageTabList
        Accessible.name: controls.panel ? controls.panel.texts.pickerTitle : ""
        Accessible.description: controls.panel ? controls.panel.texts.pickerHint : ""

        readonly property bool original: controls.transport ? controls.transport.preferOriginal : false

        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: [false, true]
                delegate: AbstractButton {
                    id: segment
                    required property bool modelData
                    readonly property bool selected: picker.original === modelData
                    objectName: modelData ? "originalSegment" : "stemsSegment"
                    width: (picker.width - 4) / 2
                    height: picker.height - 4
                    focusPolicy: Qt.NoFocus
                    checkable: false
                    text: controls.panel ? (modelData ? controls.panel.texts.original : controls.panel.texts.stems) : ""
                    onClicked: if (controls.transport && !selected) controls.transport.preferOriginal = modelData
                    Accessible.role: Accessible.PageTab
                    Accessible.checkable: true
                    Accessible.checked: selected
                    contentItem: PlainLabel {
                        text: segment.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.ink
                        font.pixelSize: 12
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    }
                    background: Rectangle {
                        radius: 5
                        color: segment.selected ? Theme.surface : "transparent"
                    }
                }
            }
        }
    }

    GridLayout {
        objectName: "mixGrid"
        visible: controls.panel ? controls.panel.showsGrid : false
        Layout.fillWidth: true
        columns: controls.panel ? controls.panel.gridColumns : 1
        columnSpacing: 24
        rowSpacing: 6

        Repeater {
            model: controls.screen ? controls.screen.mixStemNames : []
            delegate: StemRow {
                required property string modelData
                objectName: "stemRow"
                stem: modelData
                screen: controls.screen
                Layout.fillWidth: true
                Layout.minimumWidth: 10
                Layout.preferredWidth: 10
            }
        }
    }

    PositionBar {
        objectName: "compactPositionBar"
        visible: controls.panel ? controls.panel.collapsed : false
        screen: controls.screen
        Layout.fillWidth: true
    }
    FullPositionBar {
        objectName: "positionBar"
        visible: controls.panel ? !controls.panel.collapsed : true
        screen: controls.screen
        Layout.fillWidth: true
    }

    TransportRow {
        objectName: "transportRow"
        screen: controls.screen
        Layout.fillWidth: true
    }
}
