import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Practice

// The coach mark's bubble: "Step n of 7" with "Skip tour", the step's text, and "Show me" and, on
// the last step, "Finish". Its width is set by the overlay; its height follows the text.
Item {
    id: bubble
    property int step: 0
    property string text: ""
    property bool hasShowMe: false
    signal showMe()
    signal skip()
    signal finish()

    implicitHeight: content.implicitHeight + 28

    CoachOverlayModel {
        id: texts
        step: bubble.step
        hasShowMe: bubble.hasShowMe
    }

    // The bubble keeps the clicks on its own area from reaching the song screen below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.raised
        border.width: 1
        border.color: Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.7)
        antialiasing: true
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        Accessible.role: Accessible.Grouping
        Accessible.name: texts.stepText

        RowLayout {
            Layout.fillWidth: true
            PlainLabel {
                objectName: "coachStepText"
                text: texts.stepText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.mark
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "coachSkip"
                visible: texts.showsSkip
                text: "Skip tour"
                font.pixelSize: 11
                hoverEnabled: true
                contentItem: PlainLabel {
                    text: parent.text
                    font: parent.font
                    color: Theme.mark
                    opacity: parent.hovered ? 0.8 : 1
                }
                onClicked: bubble.skip()
            }
        }

        PlainLabel {
            objectName: "coachText"
            Layout.fillWidth: true
            text: bubble.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.ink
        }

        RowLayout {
            visible: texts.showsButtonRow
            spacing: 10
            CoachButton {
                objectName: "coachShowMe"
                visible: bubble.hasShowMe
                text: "Show me"
                onClicked: bubble.showMe()
            }
            CoachButton {
                objectName: "coachFinish"
                visible: texts.showsFinish
                text: "Finish"
                prominent: true
                onClicked: bubble.finish()
            }
        }
    }

    component CoachButton: AbstractButton {
        id: button
        property bool prominent: false
        hoverEnabled: true
        font.pixelSize: 12
        font.weight: Font.DemiBold
        leftPadding: 12
        rightPadding: 12
        topPadding: 5
        bottomPadding: 5
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        contentItem: PlainLabel {
            text: button.text
            font: button.font
            horizontalAlignment: Text.AlignHCenter
            color: button.prominent ? Theme.onMark : Theme.mark
        }
        background: Rectangle {
            radius: 7
            color: button.prominent ? Theme.mark : "transparent"
            border.width: button.prominent ? 0 : 1
            border.color: Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.6)
            opacity: button.pressed ? 0.7 : button.hovered ? 0.9 : 1
        }
    }
}
