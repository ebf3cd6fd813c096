#include "app/playback/engine/Prefetcher.h"

#include <algorithm>
#include <chrono>

#include "app/playback/engine/RealTimePriority.h"
#include "app/playback/engine/StemStream.h"

namespace harmolade::audio {

namespace {
// The rings hold about 1.5 s; polling this often keeps them nearly full at any usable speed.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// After a seek every stem needs its first slots at once: fill them a few at a time, in turn.
constexpr int kSlotsPerTurn = 2;

void fillInTurn(const std::vector<StemStream*>& streams) {
    for (bool progress = true; progress;) {
        progress = false;
        for (auto* stream : streams) progress |= stream->pump(kSlotsPerTurn) > 0;
    }
}
}  // namespace

Prefetcher::Prefetcher() : thread_([this] { run(); }) {}

Prefetcher::~Prefetcher() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wakeUp_.notify_one();
    thread_.join();
}

void Prefetcher::add(StemStream* stream) {
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
}

void Prefetcher::remove(StemStream* stream) {
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void Prefetcher::wake() {
    woken_ = true;
    wakeUp_.notify_one();
}

void Prefetcher::pumpNow() {
    std::lock_guard lock(mutex_);
    fillInTurn(streams_);
}

void Prefetcher::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void Prefetcher::resume() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    wake();
}

void Prefetcher::run() {
    // After a seek or a loop restart the stems wait for this thread's first reads: it runs just under
    // the render thread where the system grants real-time scheduling, and otherwise above long work.
    takeRealTimePriority(kReaderPriority);
    int keptBelow = 0;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wakeUp_.wait_for(lock, kPollInterval, [this] { return woken_.load() || quit_; });
        woken_ = false;
        if (quit_) break;
        // A JACK server that runs real-time gives the render thread its own priority, which may be
        // below the reader's.
        if (const int render = renderPriority_.load(std::memory_order_relaxed); render > 0 && render != keptBelow) {
            keptBelow = render;
            keepRealTimePriorityAtMost(render - 1);
        }
        if (!held_) fillInTurn(streams_);
    }
}

}  // namespace harmolade::audio
