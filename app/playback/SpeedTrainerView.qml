import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Playback

// The speed trainer's sheet: a picture of the plan with its summary, the trainer's switch and four
// steppers. Every text, value and enabled state comes from `sheet`; the controls only tell it what
// the user asked for. `dismissed` asks the host to close the sheet.
Rectangle {
    id: view
    property SpeedTrainerSheet sheet: SpeedTrainerSheet {}
    signal dismissed()

    // Text sizes standing in for the headline, body, subheadline and footnote styles.
    readonly property int headlineSize: 15
    readonly property int bodySize: 14
    readonly property int subheadlineSize: 13
    readonly property int footnoteSize: 12
    readonly property color valueColor: sheet.isOn ? Theme.mark : Theme.muted

    implicitWidth: 440
    implicitHeight: 560
    color: Theme.ground

    // A −/+ pair like a stepper's.
    component StepperButton: AbstractButton {
        id: button
        implicitWidth: 30
        implicitHeight: 26
        opacity: enabled ? 1 : 0.5
        Accessible.name: text
        background: Rectangle {
            radius: 6
            color: button.down ? Qt.lighter(Theme.raised, 1.3) : Theme.raised
        }
        contentItem: PlainLabel {
            text: button.text
            color: Theme.ink
            font.pixelSize: view.headlineSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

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
                    font.pixelSize: view.bodySize
                    font.bold: true
                }
            }
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: content
                width: scroller.width
                topPadding: 4

                // The plan: its picture and its summary.
                Column {
                    x: 20
                    width: parent.width - 40
                    topPadding: 2
                    bottomPadding: 4
                    spacing: 12
                    SpeedRamp {
                        id: ramp
                        objectName: "ramp"
                        width: parent.width
                        height: 84
                        opacity: view.sheet.isOn ? 1 : 0.45
                        start: view.sheet.start
                        end: view.sheet.end
                        step: view.sheet.step
                        current: view.sheet.rampCurrent
                        Accessible.role: Accessible.Graphic
                        Accessible.name: view.sheet.rampName
                        Accessible.description: ramp.accessibleValue
                        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                    }
                    PlainLabel {
                        objectName: "summary"
                        width: parent.width
                        text: view.sheet.summary
                        color: view.sheet.isOn ? Theme.ink : Theme.muted
                        font.pixelSize: view.subheadlineSize
                        wrapMode: Text.Wrap
                    }
                }

                Item { width: 1; height: 20 }

                // The switch, and the hint on looping while the trainer is on without a loop.
                Rectangle {
                    width: parent.width
                    implicitHeight: switchRow.implicitHeight + 20
                    color: Theme.surface
                    RowLayout {
                        id: switchRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        PlainLabel {
                            Layout.fillWidth: true
                            text: view.sheet.switchText
                            color: Theme.ink
                            font.pixelSize: view.bodySize
                            elide: Text.ElideRight
                        }
                        Switch {
                            id: onSwitch
                            objectName: "trainerSwitch"
                            checked: view.sheet.isOn
                            onToggled: view.sheet.isOn = checked
                            Accessible.name: view.sheet.switchText
                            indicator: Rectangle {
                                implicitWidth: 40
                                implicitHeight: 22
                                x: onSwitch.leftPadding
                                y: (onSwitch.height - height) / 2
                                radius: height / 2
                                color: onSwitch.checked ? Theme.mark : Theme.raised
                                Behavior on color { ColorAnimation { duration: 150 } }
                                Rectangle {
                                    width: 18
                                    height: 18
                                    radius: 9
                                    y: 2
                                    x: onSwitch.checked ? parent.width - width - 2 : 2
                                    color: "white"
                                    Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
                                }
                            }
                        }
                    }
                }
                PlainLabel {
                    objectName: "footer"
                    visible: view.sheet.footerVisible
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 6
                    text: view.sheet.footerText
                    color: Theme.muted
                    font.pixelSize: view.footnoteSize
                    wrapMode: Text.Wrap
                }

                Item { width: 1; height: 20 }

                // The four steppers, disabled while the trainer is off.
                Rectangle {
                    width: parent.width
                    implicitHeight: steppers.implicitHeight
                    color: Theme.surface
                    Column {
                        id: steppers
                        width: parent.width
                        Repeater {
                            model: view.sheet.steppers
                            delegate: RowLayout {
                                id: stepperRow
                                required property int index
                                required property var modelData
                                objectName: "stepperRow"
                                width: steppers.width
                                height: 44
                                spacing: 10
                                enabled: view.sheet.isOn
                                Accessible.role: Accessible.SpinBox
                                Accessible.name: modelData.title
                                Accessible.description: modelData.accessibleValue
                                PlainLabel {
                                    Layout.leftMargin: 16
                                    Layout.fillWidth: true
                                    text: stepperRow.modelData.title
                                    color: stepperRow.enabled ? Theme.ink : Theme.muted
                                    font.pixelSize: view.bodySize
                                    elide: Text.ElideRight
                                }
                                PlainLabel {
                                    objectName: "stepperValue"
                                    text: stepperRow.modelData.valueText
                                    color: view.valueColor
                                    font.pixelSize: view.bodySize
                                }
                                StepperButton {
                                    objectName: "lowerButton"
                                    text: "\u2212"
                                    enabled: stepperRow.modelData.canLower
                                    onClicked: view.sheet.lower(stepperRow.index)
                                }
                                StepperButton {
                                    objectName: "raiseButton"
                                    Layout.rightMargin: 16
                                    text: "+"
                                    enabled: stepperRow.modelData.canRaise
                                    onClicked: view.sheet.raise(stepperRow.index)
                                }
                            }
                        }
                    }
                }

                Item { width: 1; height: 16 }
            }
        }
    }
}
