/*
 * Answers a snap at once with the expected onset when there are no stems, and otherwise runs the
 * stem analysis on the long-work pool.
 */
#include "app/alignment/SyncSnapperAsync.h"

#include <QtConcurrent>

#include "app/shell/LongWork.h"

namespace harmolade::SyncSnapper {

QFuture<Snap> snap(const std::optional<StemFiles>& stems, double time, float window) {
    if (!stems || stems->empty()) return QtFuture::makeReadyFuture(Snap{expectedOnset(time, window), {}});
    return QtConcurrent::run(&longWorkPool(),
                             [stems = *stems, time, window] { return snapOnStems(stems, time, window); });
}

}  // namespace harmolade::SyncSnapper
