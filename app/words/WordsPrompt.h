#pragma once
// Where a song's words stand while it has a chord chart but no chord sheet, as the song screen decides
// it; WordsStatusView shows it with the one action that fits.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

namespace wordsPrompt {
Q_NAMESPACE
QML_NAMED_ELEMENT(WordsPrompt)

enum class WordsPrompt {
    ask,           // whether songs are transcribed automatically is not yet answered
    offer,         // automatic transcription is off, or the user removed this song's words
    notReady,      // the song's stems are not ready
    running,       // the transcription runs, or will start by itself
    failed,        // the transcription failed
    nothingHeard,  // the transcription found no words
};
Q_ENUM_NS(WordsPrompt)
}  // namespace wordsPrompt

using wordsPrompt::WordsPrompt;

}  // namespace harmolade
