import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Harmolade.Shell
import Harmolade.Notation

// Laid over the library window's whole content: the question which song an arriving tab is for,
// and the sheet with the song list. The two never show together; `prompt` decides which shows and
// hears of every way each one closes.
Item {
    id: view
    property ArrivingTabPrompt prompt: null

    // Text sizes standing in for the headline and body styles.
    readonly property int headlineSize: 15
    readonly property int bodySize: 14

    function sync() {
        const asking = view.prompt !== null && view.prompt.asking
        const picking = view.prompt !== null && view.prompt.picking
        if (asking && !question.visible) question.open()
        if (!asking && question.visible) question.close()
        if (picking && !sheet.visible) sheet.open()
        if (!picking && sheet.visible) sheet.close()
    }
    onPromptChanged: sync()
    Component.onCompleted: sync()

    Connections {
        target: view.prompt
        function onChanged() { view.sync() }
    }

    Popup {
        id: question
        objectName: "question"
        anchors.centerIn: Overlay.overlay
        width: 320
        modal: true
        padding: 20
        closePolicy: Popup.CloseOnEscape
        onClosed: if (view.prompt) view.prompt.dialogClosed()
        background: Rectangle {
            radius: 12
            color: Theme.raised
        }

        contentItem: ColumnLayout {
            spacing: 8
            PlainLabel {
                objectName: "questionTitle"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: view.prompt ? view.prompt.title : ""
                color: Theme.ink
                font.pixelSize: view.headlineSize
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Repeater {
                model: view.prompt ? view.prompt.actions : []
                delegate: AbstractButton {
                    id: action
                    required property var modelData
                    required property int index
                    objectName: "questionButton"
                    Layout.fillWidth: true
                    implicitHeight: 34
                    hoverEnabled: true
                    text: modelData.text
                    Accessible.name: text
                    onClicked: view.prompt.trigger(index)
                    background: Rectangle {
                        radius: height / 2
                        color: action.modelData.cancel ? Theme.surface : Qt.rgba(Theme.mark.r, Theme.mark.g, Theme.mark.b, 0.22)
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: Theme.ink
                            opacity: action.hovered ? 0.07 : 0
                        }
                    }
                    contentItem: PlainLabel {
                        text: action.text
                        color: action.modelData.cancel ? Theme.ink : Theme.mark
                        font.pixelSize: view.bodySize
                        font.weight: action.modelData.cancel ? Font.Normal : Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    Popup {
        id: sheet
        objectName: "pickerSheet"
        anchors.centerIn: Overlay.overlay
        width: 480
        height: 480
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: if (view.prompt) view.prompt.pickerDismissed()
        background: Rectangle { color: Theme.ground; radius: 12 }
        contentItem: TabSongPickerView {
            picker: view.prompt ? view.prompt.picker : null
        }
    }
}
