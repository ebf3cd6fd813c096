import QtQuick
import QtQuick.Controls
import Harmolade.Shell
import Harmolade.Words

// The words mode: the song's words as a chord sheet; while there is a chord chart but no sheet, where
// the words stand (WordsStatusView); without a chart, the chord status. The dialog in which one word
// is fixed belongs to the sheet. Words shown here come from transcription, other players and the user,
// so every text is plain.
Item {
    id: view

    property var screen: null
    readonly property var part: screen ? screen.chordsWords : null
    readonly property bool showsSheet: part !== null && part.hasChart && part.hasSheet
    readonly property bool showsStatus: part !== null && part.hasChart && !part.hasSheet
    readonly property bool showsChordStatus: part !== null && !part.hasChart

    Loader {
        objectName: "wordsSheet"
        anchors.fill: parent
        active: view.showsSheet
        sourceComponent: ChordSheetView {
            sheet: view.part.sheet
            chart: view.part.chart
            clock: view.screen.clock
            simple: view.screen.settings.simpleChords
            isPlaying: view.screen.isPlaying
            textScale: view.screen.settings.chordSize
            onSeek: time => view.screen.transport.seekToAudioTime(time)
            onFixChord: beat => view.part.fixChord(beat)
            onFixWord: word => view.part.fixWord(word)
        }
    }

    Loader {
        objectName: "wordsStatus"
        anchors.fill: parent
        active: view.showsStatus
        sourceComponent: WordsStatusView {
            prompt: view.part.prompt
            languages: view.part.languageTags
            onWrite: locale => view.part.transcribeWords(locale)
            onAnswer: yes => view.part.answerAutomaticWords(yes)
        }
    }

    Loader {
        objectName: "chordStatus"
        anchors.fill: parent
        active: view.showsChordStatus
        sourceComponent: ChordStatusView {
            failed: view.part.analysisFailed
            advice: view.part.analysisAdvice
            onRetry: view.screen.layout.retryAnalysis()
        }
    }

    // "Fix this word": the text typed, saved, the word removed, or nothing.
    Dialog {
        id: wordDialog
        objectName: "wordFixDialog"
        anchors.centerIn: parent
        width: Math.min(320, view.width - 32)
        modal: true
        closePolicy: Popup.CloseOnEscape
        // Follows the flag (a bound `visible` would stay broken after the first close).
        readonly property bool fixing: view.part !== null && view.part.fixingWord
        onFixingChanged: fixing ? open() : close()
        Component.onCompleted: if (fixing) open()
        padding: 20
        title: view.part ? view.part.wordFixTitle : ""
        background: Rectangle {
            color: Theme.raised
            radius: 10
            border.color: Theme.tile
        }
        header: PlainLabel {
            text: wordDialog.title
            textFormat: Text.PlainText
            font.bold: true
            color: Theme.ink
            horizontalAlignment: Text.AlignHCenter
            topPadding: 18
        }

        Column {
            width: parent.width
            spacing: 12
            PlainLabel {
                objectName: "wordFixMessage"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: view.part ? view.part.wordFixMessage : ""
                color: Theme.ink
            }
            TextField {
                id: wordField
                objectName: "wordField"
                width: parent.width
                placeholderText: view.part ? view.part.wordFieldTitle : ""
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: view.part ? view.part.wordDraft : ""
                onTextEdited: view.part.wordDraft = text
                onAccepted: view.part.saveWordDraft()
            }
        }

        footer: Column {
            padding: 12
            spacing: 6
            Button {
                objectName: "wordSave"
                width: wordDialog.width - 24
                text: view.part ? view.part.saveTitle : ""
                highlighted: true
                onClicked: view.part.saveWordDraft()
            }
            Button {
                objectName: "wordRemove"
                width: wordDialog.width - 24
                text: view.part ? view.part.removeWordTitle : ""
                palette.buttonText: Theme.tricky  // destructive
                onClicked: view.part.removeFixingWord()
            }
            Button {
                objectName: "wordCancel"
                width: wordDialog.width - 24
                text: view.part ? view.part.cancelTitle : ""
                onClicked: view.part.dismissWordFix()
            }
        }

        onOpened: wordField.forceActiveFocus()
        onClosed: if (view.part && view.part.fixingWord) view.part.dismissWordFix()
    }
}
