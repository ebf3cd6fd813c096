#pragma once
// The tap-sync snap as the song screen runs it: the stems are read and analysed on the thread pool.

#include <QFuture>

#include <optional>

#include "core/alignment/SyncSnapper.h"

namespace harmolade::SyncSnapper {

// `stems`: the song's stems once they are ready, else nothing; `window`: the playback rate. Without
// stems the future is ready at once with the expected onset and no onsets.
QFuture<Snap> snap(const std::optional<StemFiles>& stems, double time, float window);

}  // namespace harmolade::SyncSnapper
