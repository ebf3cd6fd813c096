#pragma once
// A song provider for node tests: a fixed song list, song files by id, an allow rule, and a record of
// what the node asked and logged. Set it up before the node starts; it is then safe to use from any
// thread. Its end is counted, so a test can tell when the engine let go of it.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sync-engine/SongProvider.h"

namespace harmolade::engine::test {

class RecordingProvider final : public SongProvider {
public:
    explicit RecordingProvider(std::shared_ptr<std::atomic<int>> released = std::make_shared<std::atomic<int>>(0))
        : released_(std::move(released)) {}
    ~RecordingProvider() override { ++*released_; }

    std::vector<SongEntry> entries;
    std::map<std::string, std::string> files;  // song id → path
    std::function<bool(const std::string& peer)> allow = [](const std::string&) { return true; };
    std::chrono::milliseconds songFileTakes{0};  // how long making a song file takes

    std::vector<SongEntry> catalog() override {
        ++catalogCalls;
        return entries;
    }
    std::optional<std::string> song_file(const std::string& song_id) override {
        ++songFileCalls;
        if (songFileTakes.count() > 0) std::this_thread::sleep_for(songFileTakes);
        const auto found = files.find(song_id);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
    bool is_allowed(const std::string& peer) override {
        {
            const std::lock_guard lock(mutex_);
            askedPeers_.push_back(peer);
        }
        return allow(peer);
    }
    void log(const std::string& line) override {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }

    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> askedPeers() const {
        const std::lock_guard lock(mutex_);
        return askedPeers_;
    }

    std::atomic<int> catalogCalls{0};
    std::atomic<int> songFileCalls{0};

private:
    std::shared_ptr<std::atomic<int>> released_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> askedPeers_;
};

}  // namespace harmolade::engine::test
