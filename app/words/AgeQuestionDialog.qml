import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell

// The modal question about the user's age, shown while the age question model asks. Closing it in any
// other way than with a button counts as "Cancel".
Dialog {
    id: dialog
    objectName: "ageQuestion"
    property var question: null
    readonly property bool asking: !!(question && question.asking !== undefined && question.asking)

    modal: true
    closePolicy: Popup.CloseOnEscape
    visible: asking
    padding: 20
    bottomPadding: 8
    background: Rectangle {
        color: Theme.raised
        radius: 10
        border.color: Theme.tile
    }

    PlainLabel {
        objectName: "ageQuestionText"
        text: dialog.asking ? dialog.question.question : ""
        font.bold: true
        color: Theme.ink
    }

    // Plain buttons: each answers once, and the dialog closes because the question ended.
    footer: Item {
        implicitWidth: buttons.implicitWidth + 32
        implicitHeight: buttons.implicitHeight + 24
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                objectName: "ageCancel"
                text: dialog.asking ? dialog.question.cancelText : ""
                onClicked: dialog.question.cancel()
            }
            Button {
                objectName: "ageNo"
                text: dialog.asking ? dialog.question.noText : ""
                onClicked: dialog.question.answerNo()
            }
            Button {
                objectName: "ageYes"
                text: dialog.asking ? dialog.question.yesText : ""
                highlighted: true
                onClicked: dialog.question.answerYes()
            }
        }
    }

    onClosed: if (asking) question.cancel()

    // Only a question that something can show may be asked.
    onQuestionChanged: attach()
    Component.onCompleted: attach()
    Component.onDestruction: detach()

    property var attached: null
    function attach() {
        detach()
        if (question && question.presenterAppeared !== undefined) {
            question.presenterAppeared()
            attached = question
        }
    }
    function detach() {
        if (attached) attached.presenterGone()
        attached = null
    }
}
