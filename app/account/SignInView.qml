import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Harmolade.Shell

// The sign-in screen: the mark, a title and what to do, one text field (the e-mail address, then the
// code), the failure of the last try, the main button, and in the code step the ways to a new code or
// another address. The corner button closes the screen or skips sign-in. Every text and rule comes
// from `model` (a SignInModel).
Rectangle {
    id: view
    property var model: null

    readonly property bool codeStep: model ? model.codeStep : false
    readonly property bool working: model ? model.working : false

    color: Theme.ground

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 20

        Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }

        RevaDizMark {
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            PlainLabel {
                objectName: "signInTitle"
                Layout.fillWidth: true
                text: view.model ? view.model.title : ""
                font.bold: true
                font.pixelSize: 28
                color: Theme.ink
            }
            PlainLabel {
                objectName: "signInSubtitle"
                Layout.fillWidth: true
                text: view.model ? view.model.subtitle : ""
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: Theme.muted
            }
        }

        TextField {
            id: field
            objectName: "signInField"
            Layout.fillWidth: true
            padding: 14
            text: view.model ? (view.codeStep ? view.model.code : view.model.email) : ""
            placeholderText: view.model ? (view.codeStep ? view.model.codePlaceholder : view.model.emailPlaceholder) : ""
            placeholderTextColor: Theme.muted
            color: Theme.ink
            font.pixelSize: view.codeStep ? 22 : 15
            font.family: view.codeStep ? "monospace" : Qt.application.font.family
            selectByMouse: true
            inputMethodHints: view.codeStep ? Qt.ImhDigitsOnly
                                            : (Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase)
            background: Rectangle {
                radius: 12
                color: Theme.surface
            }
            onTextEdited: {
                if (!view.model) return
                if (view.codeStep) view.model.codeChanged(text)
                else view.model.email = text
            }
            onAccepted: if (view.model && !view.codeStep) view.model.sendCode()
        }

        PlainLabel {
            objectName: "signInProblem"
            Layout.fillWidth: true
            visible: view.model ? view.model.hasProblem : false
            text: view.model ? view.model.problem : ""
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.tricky
        }

        Button {
            id: continueButton
            objectName: "signInContinue"
            Layout.fillWidth: true
            enabled: view.model ? view.model.canContinue : false
            padding: 10
            Accessible.name: view.model ? view.model.continueTitle : ""
            contentItem: Item {
                implicitHeight: 30
                PlainLabel {
                    anchors.centerIn: parent
                    visible: !view.working
                    text: view.model ? view.model.continueTitle : ""
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.onMark
                }
                BusyIndicator {
                    objectName: "signInSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: view.working
                    visible: view.working
                    palette.dark: Theme.onMark
                }
            }
            background: Rectangle {
                radius: 10
                color: Theme.mark
                opacity: continueButton.enabled ? (continueButton.down ? 0.85 : 1) : 0.4
            }
            onClicked: if (view.model) view.model.continueClicked()
        }

        RowLayout {
            objectName: "signInCodeActions"
            visible: view.codeStep
            enabled: !view.working
            spacing: 20
            CodeAction {
                objectName: "signInSendNewCode"
                text: view.model ? view.model.sendNewCodeTitle : ""
                onClicked: if (view.model) view.model.resendCode()
            }
            CodeAction {
                objectName: "signInDifferentEmail"
                text: view.model ? view.model.differentEmailTitle : ""
                onClicked: if (view.model) view.model.useDifferentEmail()
            }
        }

        Item { Layout.fillHeight: true; Layout.preferredHeight: 24 }
    }

    PressableStyle {
        id: cornerButton
        objectName: "signInCornerButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 10
        anchors.rightMargin: 12
        // Its words, not a bare cross: a cross reads as closing the window.
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        hoverEnabled: true
        text: view.model ? view.model.cornerButtonTitle : ""
        Accessible.name: text
        contentItem: PlainLabel {
            text: cornerButton.text
            color: cornerButton.hovered ? Theme.ink : Theme.muted
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        onClicked: if (view.model) view.model.close()
    }

    // A small text button of the code step, in the mark's colour.
    component CodeAction: Button {
        id: action
        flat: true
        padding: 2
        contentItem: PlainLabel {
            text: action.text
            font.pixelSize: 12
            font.weight: Font.Medium
            color: action.enabled ? Theme.mark : Theme.muted
            opacity: action.down ? 0.7 : 1
        }
        background: Item {}
    }

    // The one field takes the keyboard when the screen appears, when the step changes, and when the
    // model asks.
    onCodeStepChanged: field.forceActiveFocus()
    Connections {
        target: view.model
        function onFocusRequested() { field.forceActiveFocus() }
    }
    Component.onCompleted: field.forceActiveFocus()
}
