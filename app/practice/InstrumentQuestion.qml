import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// The first-run question of what the user plays: a modal 460 × 460 window over the library window. Its
// pages, texts and answers come from `model` (an InstrumentQuestionModel); the window closes when the
// model says the question is done, and the host hears of every closing through `closing`.
ThemedWindow {
    id: sheet
    property InstrumentQuestionModel model: null

    // Text sizes standing in for the title-2, title-3 and body styles.
    readonly property int title2Size: 22
    readonly property int title3Size: 20
    readonly property int bodySize: 14

    title: "Harmolade"
    flags: Qt.Dialog
    modality: Qt.WindowModal
    width: placement.width
    height: placement.height
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    SheetPlacement {
        id: placement
        sheetWindow: sheet
        preferredWidth: 460
        preferredHeight: 460
    }

    Connections {
        target: sheet.model
        function onDismissRequested() { sheet.close() }
        // The rows fade in with each page.
        function onPageChanged() { fadeIn.restart() }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        Column {
            Layout.fillWidth: true
            spacing: 6

            PlainLabel {
                objectName: "questionTitle"
                width: parent.width
                text: sheet.model ? sheet.model.title : ""
                font.pixelSize: sheet.title2Size
                font.bold: true
                color: Theme.ink
                wrapMode: Text.WordWrap
            }
            PlainLabel {
                objectName: "questionSubtitle"
                width: parent.width
                text: sheet.model ? sheet.model.subtitle : ""
                font.pixelSize: sheet.bodySize
                color: Theme.muted
                wrapMode: Text.WordWrap
            }
        }

        Column {
            id: choices
            Layout.fillWidth: true
            spacing: 10

            NumberAnimation on opacity {
                id: fadeIn
                running: false
                from: 0
                to: 1
                duration: 250
                easing.type: Easing.OutCubic
            }

            Repeater {
                model: sheet.model ? sheet.model.choices : []
                delegate: AbstractButton {
                    id: option
                    required property var modelData
                    required property int index
                    objectName: "option" + index
                    width: choices.width
                    implicitHeight: Math.max(52, content.implicitHeight + 16)
                    text: modelData.title
                    leftPadding: 16
                    rightPadding: 16
                    background: Rectangle {
                        radius: 12
                        color: Theme.surface
                        opacity: option.down ? 0.8 : 1
                    }
                    contentItem: RowLayout {
                        id: content
                        spacing: 14
                        Item {
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: sheet.title3Size
                            IconImage {
                                anchors.centerIn: parent
                                width: sheet.title3Size
                                height: sheet.title3Size
                                sourceSize: Qt.size(width, height)
                                source: Icons.source(option.modelData.icon)
                                color: Theme.mark
                            }
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: option.modelData.title
                            font.pixelSize: sheet.bodySize
                            font.weight: Font.DemiBold
                            color: Theme.ink
                        }
                    }
                    onClicked: if (sheet.model) sheet.model.choose(index)
                }
            }
        }

        Item { Layout.fillHeight: true }

        AbstractButton {
            id: back
            objectName: "backButton"
            visible: sheet.model ? sheet.model.showsBack : false
            text: "Back"
            padding: 4
            contentItem: PlainLabel {
                text: back.text
                font.pixelSize: sheet.bodySize
                font.weight: Font.DemiBold
                color: Theme.mark
                opacity: back.down ? 0.6 : 1
            }
            onClicked: if (sheet.model) sheet.model.back()
        }
    }
}
