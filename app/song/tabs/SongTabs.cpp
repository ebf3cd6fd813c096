#include "app/song/tabs/SongTabs.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongTabs::SongTabs(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongTabs::wireEditor() {}
void SongTabs::saveEditedTab(const QByteArray&) {}
void SongTabs::loadRecommendedTab() {}
void SongTabs::stopFixingNotes() {}

}  // namespace harmolade
