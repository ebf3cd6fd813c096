import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Harmolade.Shell
import Harmolade.Words

// In place of the chord sheet while the song has chords but no words: where the words stand and the one
// action that fits. The song screen picks the `prompt` and carries out `answer` (whether songs are
// transcribed automatically) and `write` (transcribe this song in a language).
Rectangle {
    id: view

    property alias prompt: status.prompt
    property alias languages: status.languages
    readonly property WordsStatus status: status

    signal answer(bool yes)
    signal write(string locale)

    readonly property int titleSize: 22     // the symbol, as a title
    readonly property int headlineSize: 17

    color: Theme.ground

    WordsStatus {
        id: status
        onAnswered: yes => view.answer(yes)
        onWrite: locale => view.write(locale)
    }

    Column {
        id: frame
        anchors.centerIn: parent
        width: Math.max(parent.width - 56, 0)
        spacing: 14

        BusyIndicator {
            objectName: "wordsProgress"
            visible: status.showsProgress
            running: status.showsProgress
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
        }
        IconImage {
            objectName: "wordsSymbol"
            visible: !status.showsProgress
            anchors.horizontalCenter: parent.horizontalCenter
            source: Icons.source("text.quote")
            sourceSize: Qt.size(view.titleSize, view.titleSize)
            color: Theme.mark
            Accessible.ignored: true
        }
        PlainText {
            objectName: "wordsTitle"
            visible: status.title !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: status.title
            textFormat: Text.PlainText
            font.pixelSize: view.headlineSize
            font.weight: Font.DemiBold
            color: Theme.ink
        }

        // The actions, 4 more points below the title.
        Item {
            visible: status.asks || status.offersWriting
            width: parent.width
            height: actions.height + 4

            Row {
                id: actions
                y: 4
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                WordsButton {
                    objectName: "notNowButton"
                    visible: status.asks
                    text: status.notNowTitle
                    onClicked: status.answer(false)
                }
                WordsButton {
                    objectName: "transcribeButton"
                    visible: status.asks
                    prominent: true
                    text: status.transcribeTitle
                    onClicked: status.answer(true)
                }
                WordsButton {
                    id: writeButton
                    objectName: "writeButton"
                    visible: status.offersWriting
                    prominent: true
                    text: status.writeTitle
                    Accessible.role: status.writesFromMenu ? Accessible.ButtonMenu : Accessible.Button
                    onClicked: status.writesFromMenu ? languageMenu.popup(writeButton, 0, writeButton.height)
                                                     : status.writeDefault()

                    Menu {
                        id: languageMenu
                        objectName: "languageMenu"
                        Instantiator {
                            model: status.writesFromMenu ? status.languageItems : []
                            delegate: KeyedMenuItem {
                                required property var modelData
                                objectName: modelData.identifier
                                text: modelData.name
                                onTriggered: status.writeIn(modelData.identifier)
                            }
                            onObjectAdded: (index, item) => languageMenu.insertItem(index, item)
                            onObjectRemoved: (index, item) => languageMenu.removeItem(item)
                        }
                    }
                }
            }
        }
    }
}
