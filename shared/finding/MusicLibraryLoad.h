#pragma once
// The one read of the music library in a run of the application, shared by every search of it. The
// read starts at the first search, on a thread of its own, and is never repeated or cancelled: a
// search that stops waiting leaves it running, and a later search finds its result. Changes made to
// the library later in the run are not seen.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "shared/finding/MusicLibrarySource.h"
#include "shared/finding/SearchClock.h"

namespace harmolade {

class MusicLibraryLoad {
public:
    using Contents = std::shared_ptr<const MusicLibraryContents>;

    explicit MusicLibraryLoad(std::shared_ptr<const MusicLibrarySource> source,
                              std::shared_ptr<const SearchClock> clock = SearchClock::steady());
    // Waits for a read in progress.
    ~MusicLibraryLoad();
    MusicLibraryLoad(const MusicLibraryLoad&) = delete;
    MusicLibraryLoad& operator=(const MusicLibraryLoad&) = delete;

    // The read's result when it is there within `wait` (starting the read on the first call), else
    // nothing. A stop ends the wait early with nothing. Blocks the calling thread while it waits.
    Contents loadedWithin(std::chrono::milliseconds wait, std::stop_token stop = {});

    // The read has finished.
    bool isFinished() const;

private:
    // Calls `delivery` with the result once the read has finished: at once when it has, else on the
    // reading thread. Starts the read on the first call.
    void whenRead(std::function<void(Contents)> delivery);

    const std::shared_ptr<const MusicLibrarySource> source_;
    const std::shared_ptr<const SearchClock> clock_;
    mutable std::mutex mutex_;
    std::thread reader_;
    Contents contents_;
    std::vector<std::function<void(Contents)>> waiting_;
};

}  // namespace harmolade
