#include "app/song/layout/SongLayout.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongLayout::SongLayout(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongLayout::contentModeChanged(SongContentMode) {}

void SongLayout::setShowingNavigator(bool showing) {
    if (showing == showingNavigator_) return;
    showingNavigator_ = showing;
    emit showingNavigatorChanged();
}

}  // namespace harmolade
