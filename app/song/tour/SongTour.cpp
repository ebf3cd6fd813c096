#include "app/song/tour/SongTour.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongTour::SongTour(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongTour::tutorialStepChanged() {}
void SongTour::checkTourProgress() {}
void SongTour::navigatorShownChanged(bool) {}

}  // namespace harmolade
