#pragma once
// A music library whose contents the test gives. It can hold its reads back until the test lets
// them go, and counts them.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "shared/finding/MusicLibrarySource.h"

namespace harmolade::test {

class FakeMusicSource final : public MusicLibrarySource {
public:
    explicit FakeMusicSource(MusicLibraryContents contents, bool held = false)
        : contents_(std::move(contents)), held_(held) {}

    MusicLibraryContents read() const override {
        ++reads_;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return !held_; });
        return contents_;
    }

    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    int reads() const { return reads_; }

private:
    const MusicLibraryContents contents_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool held_;
    mutable std::atomic<int> reads_{0};
};

inline MusicLibraryContents openedLibrary(std::vector<MusicItem> songs) {
    return {MusicLibraryContents::State::opened, std::move(songs)};
}

}  // namespace harmolade::test
