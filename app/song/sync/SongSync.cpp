#include "app/song/sync/SongSync.h"

#include "app/song/SongScreen.h"

namespace harmolade {

SongSync::SongSync(SongScreen& screen) : QObject(&screen), screen_(screen) {}

void SongSync::handleSyncTap(double, double, std::optional<int>) {}
void SongSync::lineUpIfNeverSynced() {}
void SongSync::fillSyncPoints(bool) {}
void SongSync::resetForNewTab() {}

void SongSync::setAdjusting(std::optional<SyncAdjustment> adjustment) {
    if (adjustment == adjusting_) return;
    adjusting_ = std::move(adjustment);
    emit adjustingChanged();
}

void SongSync::setShowingSyncEditor(bool showing) {
    if (showing == showingSyncEditor_) return;
    showingSyncEditor_ = showing;
    emit showingSyncEditorChanged();
}

}  // namespace harmolade
