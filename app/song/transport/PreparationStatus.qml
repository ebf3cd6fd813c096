import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Input

// What the controls area shows while the player has nothing to play: the song being made ready,
// with its progress; or why it could not be, with "Try again" (and, when the stems would not load,
// the original recording instead). The preparer's and the decoder's messages are plain text.
Item {
    id: status

    property var screen: null

    readonly property var preparation: screen ? screen.transport.preparation : null
    readonly property bool failed: preparation ? preparation.failed : false
    readonly property var texts: preparation ? preparation.texts : ({})

    implicitWidth: (failed ? failure.implicitWidth : progress.implicitWidth) + 32
    implicitHeight: (failed ? failure.implicitHeight : progress.implicitHeight) + 24

    ColumnLayout {
        id: failure
        objectName: "preparationFailure"
        visible: status.failed
        anchors.centerIn: parent
        width: Math.min(implicitWidth, status.width - 32)
        spacing: 10

        PlainLabel {
            Layout.alignment: Qt.AlignHCenter
            text: status.texts.couldNotGetReady ?? ""
            color: Theme.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        PlainLabel {
            objectName: "preparationMessage"
            Layout.fillWidth: true
            Layout.maximumWidth: 520
            text: status.preparation ? status.preparation.failureMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: Theme.muted
            font.pixelSize: 11
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            MacPill {
                display: AbstractButton.TextOnly
                focusPolicy: Qt.TabFocus
                objectName: "preparationTryAgain"
                text: status.texts.tryAgain ?? ""
                onClicked: if (status.preparation) status.preparation.retryPreparation()
            }
            MacPill {
                display: AbstractButton.TextOnly
                focusPolicy: Qt.TabFocus
                objectName: "preparationPlayOriginal"
                visible: status.preparation ? status.preparation.canPlayOriginal : false
                text: status.texts.playOriginal ?? ""
                onClicked: if (status.preparation) status.preparation.playOriginal()
            }
        }
    }

    RowLayout {
        id: progress
        objectName: "preparationProgress"
        visible: !status.failed
        anchors.centerIn: parent
        width: Math.min(460, status.width - 32)
        spacing: 12

        PlainLabel {
            text: status.texts.gettingReady ?? ""
            color: Theme.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        ProgressBar {
            id: bar
            objectName: "preparationBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: status.preparation ? status.preparation.fraction : 0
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
            Accessible.name: status.texts.gettingReady ?? ""
            Accessible.description: valueText.text
        }
        PlainLabel {
            id: valueText
            objectName: "preparationValue"
            text: status.preparation ? status.preparation.valueText : ""
            color: Theme.muted
            font.pixelSize: 11
        }
    }
}
