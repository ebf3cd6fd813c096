import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// What the user plays, as two pickers: "You play" and, only while that is guitar, "Guitar part". Every
// choice is stored at once by `model` (an InstrumentPickerModel).
ColumnLayout {
    id: picker
    property InstrumentPickerModel model: null
    // False under a header that already says what the first picker is for.
    property bool instrumentTitleShown: true

    readonly property int bodySize: 14

    spacing: 10

    component PickerRow: RowLayout {
        property alias title: label.text
        default property alias control: slot.data
        spacing: 12
        PlainLabel {
            id: label
            Layout.fillWidth: true
            font.pixelSize: picker.bodySize
            color: Theme.ink
        }
        Item {
            id: slot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    PickerRow {
        Layout.fillWidth: true
        title: picker.model && picker.instrumentTitleShown ? picker.model.instrumentTitle : ""
        ThemedComboBox {
            id: instruments
            objectName: "instrumentPicker"
            implicitWidth: 180
            model: picker.model ? picker.model.instruments : []
            textRole: "title"
            currentIndex: picker.model ? picker.model.instrumentIndex : -1
            onActivated: index => {
                if (picker.model) picker.model.instrumentIndex = index
                // Choosing writes the index; keep following the stored value.
                currentIndex = Qt.binding(() => picker.model ? picker.model.instrumentIndex : -1)
            }
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: instruments.width
                highlighted: instruments.highlightedIndex === index
                contentItem: RowLayout {
                    spacing: 8
                    IconImage {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        sourceSize: Qt.size(16, 16)
                        source: Icons.source(entry.modelData.icon)
                        color: Theme.mark
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: entry.modelData.title
                        color: Theme.ink
                    }
                }
            }
        }
    }

    PickerRow {
        Layout.fillWidth: true
        visible: picker.model ? picker.model.showsGuitarPart : false
        title: picker.model ? picker.model.guitarPartTitle : ""
        ThemedComboBox {
            objectName: "guitarPartPicker"
            implicitWidth: 180
            model: picker.model ? picker.model.guitarParts : []
            currentIndex: picker.model ? picker.model.guitarPartIndex : -1
            onActivated: index => {
                if (picker.model) picker.model.guitarPartIndex = index
                currentIndex = Qt.binding(() => picker.model ? picker.model.guitarPartIndex : -1)
            }
        }
    }
}
