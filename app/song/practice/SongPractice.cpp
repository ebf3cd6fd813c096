#include "app/song/practice/SongPractice.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongPractice::SongPractice(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongPractice::playingDidChange(bool) {}
void SongPractice::loopDidChange(const Loop&, const Loop&) {}
void SongPractice::loopRestarted() {}
void SongPractice::suggestTricky(BarRange) {}
void SongPractice::playedThrough() {}
void SongPractice::refreshTrickyBars() {}
void SongPractice::updateMetronomeClicks() {}
void SongPractice::trainerSwitched(bool) {}
void SongPractice::loadPracticeBarsIfNeeded() {}
void SongPractice::savePractice() {}
void SongPractice::resetForNewTab() {}

}  // namespace harmolade
