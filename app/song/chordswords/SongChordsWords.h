#pragma once
// Chords and words on the song screen: the languages the words can be transcribed in, fixing chords
// and words with undo, and the chord and word fixes shared with other players.
//
// So far only the seams the screen calls, the languages and the (empty) community chord fixes.

#include <vector>

#include <QList>
#include <QLocale>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "core/chords/ChordFix.h"

namespace harmolade {

class SongScreen;

class SongChordsWords : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its chords and words part.")
    Q_PROPERTY(QList<QLocale> wordLanguages READ wordLanguages WRITE setWordLanguages NOTIFY wordLanguagesChanged)

public:
    explicit SongChordsWords(SongScreen& screen);

    // The song was shown (the words languages are asked for here).
    virtual void appear();
    // The chord fixes other players shared for this song; the chord chart applies them first.
    virtual const std::vector<ChordFix>& communityChordFixes() const;
    // An input of the shared-edits fetch's key changed (the sharing answer, the analysis, the duration).
    virtual void sharedEditsKeyChanged();
    // An input of the fingerprint of the user's own fixes changed (chord fixes, word fixes, the words).
    virtual void sharedFixesChanged();
    // Opens the chord fix for the chord chart's beat.
    Q_INVOKABLE virtual void fixChord(int beat);

    const QList<QLocale>& wordLanguages() const { return wordLanguages_; }
    void setWordLanguages(const QList<QLocale>& languages);

signals:
    void communityChordFixesChanged();
    void wordLanguagesChanged();

protected:
    SongScreen& screen_;

private:
    QList<QLocale> wordLanguages_;
};

}  // namespace harmolade
