/*
 * Fits automatic sync points on the long-work pool and keeps one song's stem analysis, so a second
 * fill of unchanged files goes straight to the fit. fill() stamps the stem files, asks the cache,
 * and then either queues the fit or chains analysis, store and fit. The cache is read before work
 * is queued and written in a continuation on its own thread, which is why it needs no lock.
 */
#include "app/alignment/SyncPointFillAsync.h"

#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/shell/LongWork.h"

namespace harmolade::SyncPointFill {

namespace {

using Points = std::optional<std::vector<SyncPoint>>;

// The job owns its inputs, and shares the recording, so storing another song in the cache cannot
// free data that a running fit still reads.
QFuture<Points> fitOnPool(std::shared_ptr<const Recording> recording, std::vector<SyncPoint> points, double offset,
                          std::vector<double> tabBeats, PartOnsets selected) {
    return QtConcurrent::run(&longWorkPool(), [recording = std::move(recording), points = std::move(points), offset,
                                               tabBeats = std::move(tabBeats), selected = std::move(selected)] {
        return fit(points, tabBeats, selected, recording->envelope, recording->flux, offset);
    });
}

}  // namespace

Cache::Cache(QObject* parent) : QObject(parent) {}

Cache::Key Cache::keyFor(const StemFiles& stems) {
    Key key;
    for (const auto& [name, path] : stems) {
        Stamp stamp{path.string(), 0, 0};
        std::error_code ec;
        // A failed query leaves the field at 0, so a missing file still yields a stamp instead of
        // stopping the fill.
        if (const auto size = std::filesystem::file_size(path, ec); !ec) stamp.size = size;
        if (const auto time = std::filesystem::last_write_time(path, ec); !ec)
            stamp.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        key.push_back(std::move(stamp));
    }
    // Keys are compared element by element, so the order must depend on the paths alone.
    std::sort(key.begin(), key.end(), [](const Stamp& a, const Stamp& b) { return a.path < b.path; });
    return key;
}

std::shared_ptr<const Recording> Cache::find(const Key& key) const {
    Q_ASSERT(QThread::currentThread() == thread());
    return recording_ && key == key_ ? recording_ : nullptr;
}

void Cache::store(Key key, std::shared_ptr<const Recording> recording) {
    Q_ASSERT(QThread::currentThread() == thread());
    key_ = std::move(key);
    recording_ = std::move(recording);
}

QFuture<Points> fill(Cache& cache, const TabTimeMap& map, std::vector<double> tabBeats, PartOnsets onsets,
                     StemFiles stems) {
    if (tabBeats.size() < minimumTabBeats || stems.empty()) return QtFuture::makeReadyFuture(Points{});
    PartOnsets selected = partOnsets(onsets, hasGuitarStem(stems));
    // Stamped before the analysis reads the files: a stem rewritten in the meantime no longer
    // matches at the next fill and is analysed again.
    Cache::Key key = Cache::keyFor(stems);
    if (auto known = cache.find(key))
        return fitOnPool(std::move(known), map.points(), map.offset(), std::move(tabBeats), std::move(selected));

    return QtConcurrent::run(&longWorkPool(), [stems = std::move(stems)] { return recording(stems); })
        .then(&cache,
              [&cache, key = std::move(key), points = map.points(), offset = map.offset(),
               tabBeats = std::move(tabBeats), selected = std::move(selected)](std::optional<Recording> analysed) mutable {
                  // A failed analysis is not stored, so the next fill tries the files again and
                  // the recording kept earlier stays.
                  if (!analysed) return QtFuture::makeReadyFuture(Points{});
                  auto shared = std::make_shared<const Recording>(std::move(*analysed));
                  cache.store(std::move(key), shared);
                  return fitOnPool(std::move(shared), std::move(points), offset, std::move(tabBeats), std::move(selected));
              })
        .unwrap();
}

}  // namespace harmolade::SyncPointFill
