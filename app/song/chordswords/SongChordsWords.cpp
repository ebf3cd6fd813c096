#include "app/song/chordswords/SongChordsWords.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongChordsWords::SongChordsWords(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongChordsWords::appear() {}

const std::vector<ChordFix>& SongChordsWords::communityChordFixes() const {
    static const std::vector<ChordFix> none;
    return none;
}

void SongChordsWords::sharedEditsKeyChanged() {}
void SongChordsWords::sharedFixesChanged() {}
void SongChordsWords::fixChord(int) {}

void SongChordsWords::setWordLanguages(const QList<QLocale>& languages) {
    if (languages == wordLanguages_) return;
    wordLanguages_ = languages;
    emit wordLanguagesChanged();
}

}  // namespace harmolade
