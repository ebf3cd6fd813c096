/*
 * Supplies the application's working versions of the three alignment steps as function objects
 * that hand their arguments on to the snapper and the fill. Each call returns a future at once.
 */
#include "app/song/sync/SongAlignment.h"

#include <memory>

#include <QtConcurrent>

#include "app/alignment/SyncPointFillAsync.h"
#include "app/alignment/SyncSnapperAsync.h"
#include "app/shell/LongWork.h"

namespace harmolade {

SongAlignment SongAlignment::real() {
    // The fill function holds this pointer by value, so the cache lives as long as some copy of
    // that function does.
    auto cache = std::make_shared<SyncPointFill::Cache>();
    SongAlignment alignment;
    alignment.snap = [](const std::optional<StemFiles>& stems, double time, float rate) {
        return SyncSnapper::snap(stems, time, rate);
    };
    alignment.fill = [cache](const TabTimeMap& map, std::vector<double> tabBeats, PartOnsets onsets, StemFiles stems) {
        return SyncPointFill::fill(*cache, map, std::move(tabBeats), std::move(onsets), std::move(stems));
    };
    alignment.lineUp = [](StemFiles stems, PartOnsets onsets) {
        // The worker owns its stems and onsets, so the caller's may go before it runs.
        return QtConcurrent::run(&longWorkPool(), [stems = std::move(stems), onsets = std::move(onsets)] {
            return SyncSnapper::lineUp(stems, onsets);
        });
    };
    return alignment;
}

}  // namespace harmolade
