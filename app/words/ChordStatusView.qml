import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Words

// In place of the chord grid while the song has no chord chart: a spinner with "Finding the chords…",
// or, once finding them failed, that message and a button that asks for another try.
Rectangle {
    id: view

    property bool failed: false
    // What to do about a missing network file, from the analyzer; empty for any other failure.
    property string advice: ""
    signal retry()

    readonly property int calloutSize: 13

    color: Theme.ground

    ChordStatus { id: status }

    Column {
        anchors.centerIn: parent
        width: Math.max(parent.width - 24, 0)
        spacing: 12

        PlainText {
            objectName: "chordStatusFailed"
            visible: view.failed
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: status.failureText(view.advice)
            font.pixelSize: view.calloutSize
            font.weight: Font.DemiBold
            color: Theme.ink
        }
        AbstractButton {
            id: retryButton
            objectName: "chordStatusRetry"
            visible: view.failed
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 6
            leftPadding: 12
            rightPadding: 12
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            text: status.retryTitle
            Accessible.role: Accessible.Button
            Accessible.name: text
            contentItem: PlainText {
                text: retryButton.text
                font.pixelSize: view.calloutSize
                color: Theme.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 6
                color: Theme.raised
                border.width: 1
                border.color: Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 0.5)
                opacity: retryButton.down ? 0.7 : 1
            }
            onClicked: view.retry()
        }

        BusyIndicator {
            objectName: "chordStatusProgress"
            visible: !view.failed
            running: !view.failed
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
        }
        PlainText {
            objectName: "chordStatusFinding"
            visible: !view.failed
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: status.findingText
            font.pixelSize: view.calloutSize
            color: Theme.muted
        }
    }
}
