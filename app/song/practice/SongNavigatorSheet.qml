import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// The sheet of the tab's sections and tracks: a click on a section goes there, its loop button
// repeats it, and the ring shows how much of it was played; a click on a track shows it in the tab.
// The song screen's side panel places it; its rows come from the practice part's navigator.
Rectangle {
    id: sheet

    property var screen: null
    readonly property var navigator: screen && screen.songPractice ? screen.songPractice.navigator : null
    readonly property bool onSections: navigator ? navigator.page === "Sections" : false

    color: Theme.ground
    implicitWidth: 360
    implicitHeight: 480

    // The play position's bar marks the current row.
    Binding {
        target: sheet.navigator
        when: sheet.navigator !== null && sheet.screen !== null && sheet.screen.clock !== null
        property: "currentBar"
        value: sheet.screen && sheet.screen.clock ? sheet.screen.transport.currentBarForViews(sheet.screen.clock.time) : undefined
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        PlainLabel {
            objectName: "navigatorTitle"
            text: sheet.navigator ? sheet.navigator.page : ""
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.ink
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
        }

        TabBar {
            id: picker
            objectName: "navigatorPicker"
            visible: sheet.navigator ? sheet.navigator.showsPicker : false
            Accessible.name: "Show"
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.fillWidth: true
            currentIndex: sheet.onSections ? 0 : 1
            spacing: 2
            background: Rectangle { color: Theme.surface; radius: 7 }
            Repeater {
                model: sheet.navigator ? sheet.navigator.pages : []
                ThemedTabButton {
                    required property string modelData
                    text: modelData
                    onClicked: sheet.navigator.page = modelData
                }
            }
        }

        ListView {
            id: list
            objectName: "navigatorList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 1
            model: sheet.navigator ? (sheet.onSections ? sheet.navigator.sectionRows : sheet.navigator.trackRows) : []
            delegate: sheet.onSections ? sectionRow : trackRow
            footer: PlainLabel {
                objectName: "navigatorFooter"
                width: list.width
                padding: 16
                wrapMode: Text.Wrap
                text: sheet.navigator ? sheet.navigator.footer : ""
                font.pixelSize: 12
                color: Theme.muted
            }
        }
    }

    Component {
        id: sectionRow
        Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "sectionRow" + index
            width: ListView.view.width
            height: 52
            color: Theme.surface

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 12

                MouseArea {
                    objectName: "goButton"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Accessible.role: Accessible.Button
                    Accessible.name: row.modelData.name + ", " + row.modelData.barText
                    Accessible.description: "Goes to this section"
                    onClicked: sheet.navigator.go(row.index)

                    RowLayout {
                        anchors.fill: parent
                        spacing: 12
                        ColumnLayout {
                            spacing: 2
                            PlainLabel {
                                text: row.modelData.name
                                font.pixelSize: 14
                                font.weight: row.modelData.current ? Font.DemiBold : Font.Normal
                                color: row.modelData.current ? Theme.mark : Theme.ink
                            }
                            PlainLabel {
                                text: row.modelData.barText
                                font.pixelSize: 12
                                color: Theme.muted
                            }
                        }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                        PlainLabel {
                            text: row.modelData.percentText
                            font.pixelSize: 12
                            color: Theme.muted
                            horizontalAlignment: Text.AlignRight
                            Layout.minimumWidth: 34
                        }
                        ProgressRing {
                            fraction: row.modelData.fraction
                            lineWidth: 3
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 18
                        }
                    }
                }
                ThemedToolButton {
                    objectName: "loopSectionButton"
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    icon.source: Icons.source("repeat")
                    icon.width: 16
                    icon.height: 16
                    icon.color: Theme.mark
                    Accessible.name: "Loop " + row.modelData.name
                    onClicked: sheet.navigator.loop(row.index)
                }
            }
        }
    }

    Component {
        id: trackRow
        Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "trackRow" + index
            width: ListView.view.width
            height: row.modelData.tuning !== "" ? 52 : 40
            color: Theme.surface

            MouseArea {
                anchors.fill: parent
                Accessible.role: Accessible.Button
                Accessible.name: row.modelData.name
                onClicked: sheet.navigator.pickTrack(row.modelData.id)
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                ColumnLayout {
                    spacing: 2
                    PlainLabel {
                        text: row.modelData.name
                        font.pixelSize: 14
                        color: Theme.ink
                    }
                    PlainLabel {
                        visible: row.modelData.tuning !== ""
                        text: row.modelData.tuning
                        font.pixelSize: 12
                        color: Theme.muted
                    }
                }
                Item { Layout.fillWidth: true }
                IconImage {
                    objectName: "checkmark"
                    visible: row.modelData.shown
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: Icons.source("checkmark")
                    color: Theme.mark
                }
            }
        }
    }
}
