#include "app/playback/engine/Prefetcher.h"

#include <algorithm>
#include <chrono>

#include "app/playback/engine/StemStream.h"

namespace harmolade::audio {

namespace {
// The rings hold about 1.5 s; polling this often keeps them nearly full at any usable speed.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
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
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void Prefetcher::pumpNow() {
    std::lock_guard lock(mutex_);
    for (auto* stream : streams_) stream->pump();
}

void Prefetcher::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wakeUp_.wait_for(lock, kPollInterval, [this] { return woken_ || quit_; });
        woken_ = false;
        if (quit_) break;
        for (auto* stream : streams_) stream->pump();
    }
}

}  // namespace harmolade::audio
