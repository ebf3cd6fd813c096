import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Playback

// The tuner sheet: the note it hears, a meter for the cents off, what to do about it and a button
// per string. Every text and state comes from `sheet`; the view starts the sheet's engine while it
// is on screen and stops it when it leaves. `dismissed` asks the host to close the sheet.
Rectangle {
    id: view
    property TunerSheet sheet: TunerSheet {}
    signal dismissed()

    // Text sizes standing in for the subheadline, callout, headline and title-2 styles.
    readonly property int subheadlineSize: 13
    readonly property int calloutSize: 14
    readonly property int headlineSize: 15
    readonly property int title2Size: 22

    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    onOnScreenChanged: onScreen ? sheet.appear() : sheet.disappear()
    Component.onCompleted: if (onScreen) sheet.appear()
    Component.onDestruction: sheet.disappear()

    implicitWidth: 480
    implicitHeight: 560
    color: Theme.ground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The navigation bar: the title, and "Done" on the trailing side.
        Item {
            Layout.fillWidth: true
            implicitHeight: 48
            PlainLabel {
                objectName: "title"
                anchors.centerIn: parent
                text: view.sheet.title
                color: Theme.ink
                font.pixelSize: view.headlineSize
                font.weight: Font.DemiBold
            }
            AbstractButton {
                id: done
                objectName: "doneButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: view.sheet.doneText
                Accessible.name: text
                onClicked: view.dismissed()
                contentItem: PlainLabel {
                    text: done.text
                    color: Theme.mark
                    font.pixelSize: view.calloutSize
                    font.bold: true
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: content
                anchors.fill: parent
                spacing: 0

                PlainLabel {
                    objectName: "tuningName"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: view.sheet.tuningName
                    color: Theme.muted
                    font.pixelSize: view.subheadlineSize
                }

                Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }

                // The note: a listening microphone until there is a note to show.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: Math.max(listening.width, note.implicitWidth)
                    implicitHeight: 114

                    IconImage {
                        id: listening
                        objectName: "listening"
                        anchors.centerIn: parent
                        visible: !view.sheet.hasTarget
                        source: Icons.source("mic")
                        sourceSize: Qt.size(52, 52)
                        color: Theme.muted
                        Accessible.role: Accessible.Graphic
                        Accessible.name: view.sheet.listeningText
                        SequentialAnimation on opacity {
                            running: listening.visible
                            loops: Animation.Infinite
                            NumberAnimation { to: 0.35; duration: 900; easing.type: Easing.InOutSine }
                            NumberAnimation { to: 1; duration: 900; easing.type: Easing.InOutSine }
                        }
                    }

                    Row {
                        id: note
                        objectName: "note"
                        anchors.centerIn: parent
                        visible: view.sheet.hasTarget
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: view.sheet.noteAccessibleName
                        Accessible.description: view.sheet.statusText
                        PlainLabel {
                            id: letters
                            objectName: "noteLetters"
                            text: view.sheet.noteLetters
                            color: view.sheet.inTune ? Theme.mark : view.sheet.hearing ? Theme.ink : Theme.muted
                            font.pixelSize: 96
                            font.bold: true
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                        PlainLabel {
                            objectName: "noteOctave"
                            anchors.baseline: letters.baseline
                            text: view.sheet.noteOctave
                            color: Theme.muted
                            font.pixelSize: view.title2Size
                            font.weight: Font.DemiBold
                        }
                    }
                }

                Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }

                TunerMeter {
                    id: meter
                    objectName: "meter"
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.preferredHeight: 64
                    inTune: view.sheet.inTuneCents
                    Accessible.ignored: true
                    // The needle springs to each new reading.
                    property real needle: view.sheet.meterCents
                    Behavior on needle { SpringAnimation { spring: 4; damping: 0.35; epsilon: 0.05 } }
                    cents: view.sheet.hasCents ? needle : undefined
                }

                PlainLabel {
                    objectName: "status"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 12
                    text: view.sheet.statusText
                    color: view.sheet.inTune ? Theme.mark : Theme.muted
                    font.pixelSize: view.calloutSize
                }

                Item { Layout.fillHeight: true; Layout.minimumHeight: 20 }

                // One button per string, lowest first.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 12
                    spacing: 8
                    Repeater {
                        model: view.sheet.stringButtons
                        delegate: PressableStyle {
                            id: stringButton
                            required property int index
                            required property var modelData
                            objectName: "stringButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1  // all alike: the row is shared equally
                            Layout.minimumHeight: 48
                            Accessible.name: modelData.accessibleName
                            Accessible.description: modelData.accessibleHint
                            onClicked: view.sheet.tapString(index)
                            background: Rectangle {
                                radius: 10
                                color: stringButton.modelData.highlighted ? Theme.mark : Theme.raised
                                border.width: stringButton.modelData.locked ? 2 : 0
                                border.color: Theme.ink
                                Behavior on color { ColorAnimation { duration: 150 } }
                            }
                            contentItem: PlainLabel {
                                text: stringButton.modelData.letters
                                color: stringButton.modelData.highlighted ? Theme.onMark : Theme.ink
                                font.pixelSize: view.headlineSize
                                font.weight: Font.DemiBold
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }

            // Microphone off: covers the tuner with what to do.
            Rectangle {
                objectName: "microphoneOff"
                anchors.fill: parent
                visible: view.sheet.permissionDenied
                color: Theme.ground
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 360)
                    spacing: 10
                    IconImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        source: Icons.source("mic.slash")
                        sourceSize: Qt.size(44, 44)
                        color: Theme.muted
                    }
                    PlainLabel {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: view.sheet.microphoneOffTitle
                        color: Theme.ink
                        font.pixelSize: view.title2Size
                        font.bold: true
                    }
                    PlainLabel {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: view.sheet.microphoneOffText
                        color: Theme.muted
                        font.pixelSize: view.calloutSize
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
