import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// Under the player while it plays the original recording and the stems are being made: why muting
// does not work yet, with the progress; or, when the split failed, the preparer's message (plain
// text, at most two lines) and "Try again".
Item {
    id: note

    property var screen: null

    readonly property var preparation: screen ? screen.transport.preparation : null
    readonly property bool failed: preparation ? preparation.noteFailed : false

    implicitWidth: failed ? failure.implicitWidth : progress.implicitWidth
    implicitHeight: failed ? failure.implicitHeight : progress.implicitHeight

    RowLayout {
        id: failure
        objectName: "noteFailure"
        anchors.fill: parent
        visible: note.failed
        spacing: 8

        PlainLabel {
            objectName: "noteFailureText"
            Layout.fillWidth: true
            text: note.preparation ? note.preparation.noteText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 11
        }
        MacPill {
            display: AbstractButton.TextOnly
            focusPolicy: Qt.TabFocus
            objectName: "noteTryAgain"
            text: note.preparation ? note.preparation.texts.tryAgain : ""
            minHeight: 22
            font.pixelSize: 11
            onClicked: if (note.preparation) note.preparation.retryPreparation()
        }
    }

    ColumnLayout {
        id: progress
        objectName: "noteProgress"
        anchors.fill: parent
        visible: !note.failed
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: noteText.text

        PlainLabel {
            id: noteText
            objectName: "noteText"
            Layout.fillWidth: true
            text: note.preparation ? note.preparation.noteText : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 11
        }
        ProgressBar {
            id: bar
            Layout.fillWidth: true
            from: 0
            to: 1
            value: note.preparation ? note.preparation.fraction : 0
            background: Rectangle {
                implicitHeight: 4
                radius: 2
                color: Theme.raised
            }
            contentItem: Item {
                implicitHeight: 4
                Rectangle {
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Theme.mark
                }
            }
        }
    }
}
