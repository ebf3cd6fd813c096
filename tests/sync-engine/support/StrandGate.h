#pragma once
// Holds an endpoint's strand from a test, so that whatever is posted to it (packets that arrive, the
// connection's own work) waits in order until the gate opens.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <asio/post.hpp>

#include "sync-engine/quic/QuicConnection.h"

namespace harmolade::engine::test {

class StrandGate {
public:
    // Returns once the strand is held.
    void hold(const quic::Strand& strand) {
        asio::post(strand, [this] {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
};

}  // namespace harmolade::engine::test
