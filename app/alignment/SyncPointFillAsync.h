#pragma once
// The automatic sync-point fill as the song screen runs it: the stems' analysis and the fit run on
// the thread pool; the analysis of the last song filled is kept, so a refill reads no file.

#include <QFuture>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/alignment/SyncPointFill.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade::SyncPointFill {

// The analysis of the last song filled. The application makes one and hands it to every fill; it
// lives on the main thread and is touched only there.
class Cache : public QObject {
    Q_OBJECT
public:
    // One stem file as it was when analysed. Stems rebuilt at the same path differ in size or time.
    struct Stamp {
        std::string path;
        std::uintmax_t size = 0;
        std::int64_t modified = 0;  // nanoseconds since the file clock's epoch

        bool operator==(const Stamp&) const = default;
    };
    // Every stem of a song, sorted by path.
    using Key = std::vector<Stamp>;

    explicit Cache(QObject* parent = nullptr);

    static Key keyFor(const StemFiles& stems);

    std::shared_ptr<const Recording> find(const Key& key) const;
    // Replaces whatever was kept.
    void store(Key key, std::shared_ptr<const Recording> recording);

private:
    Key key_;
    std::shared_ptr<const Recording> recording_;
};

// The automatic points for a song's current map: nothing with fewer than 9 tab beats, without stems,
// when no stem can be read, or when fit() gives nothing. Call on the main thread; the future
// finishes there too, and is cancelled if the cache goes first.
QFuture<std::optional<std::vector<SyncPoint>>> fill(Cache& cache, const TabTimeMap& map, std::vector<double> tabBeats,
                                                    PartOnsets onsets, StemFiles stems);

}  // namespace harmolade::SyncPointFill
