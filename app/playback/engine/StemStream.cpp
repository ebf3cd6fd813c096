#include "app/playback/engine/StemStream.h"

#include <algorithm>
#include <system_error>

namespace harmolade::audio {

StemStream::StemStream(StemFileReader reader, std::filesystem::path temporaryFile)
    : reader_(std::move(reader)),
      temporaryFile_(std::move(temporaryFile)),
      frames_(reader_.frameCount()),
      sampleRate_(reader_.format().sampleRate),
      channels_(std::max(1, reader_.format().channels)),
      slots_(std::make_unique<Slot[]>(kSlotCount)),
      interleaved_(static_cast<std::size_t>(kSlotFrames * channels_)) {}

StemStream::~StemStream() {
    if (!temporaryFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporaryFile_, ignored);
    }
}

void StemStream::request(std::uint32_t generation, std::int64_t start, std::int64_t count) {
    std::lock_guard lock(requestMutex_);
    pending_ = Request{generation, start, std::max<std::int64_t>(0, count)};
}

int StemStream::pump(int maxSlots) {
    Request wanted;
    {
        std::lock_guard lock(requestMutex_);
        wanted = pending_;
    }
    if (wanted.generation != producing_.generation) {
        producing_ = wanted;
        nextFrame_ = wanted.start;
        remaining_ = wanted.count;
        if (remaining_ > 0 && !reader_.seek(nextFrame_).ok()) remaining_ = 0;
    }
    int filled = 0;
    while (filled < maxSlots && remaining_ > 0 &&
           written_.load(std::memory_order_relaxed) - taken_.load(std::memory_order_acquire) <
               static_cast<std::uint64_t>(kSlotCount)) {
        const std::int64_t want = std::min<std::int64_t>(kSlotFrames, remaining_);
        const auto got = reader_.readInterleaved(interleaved_.data(), want);
        if (!got.ok() || *got <= 0) {
            remaining_ = 0;  // a read error or a file shorter than it said: the rest stays silent
            break;
        }
        const auto index = written_.load(std::memory_order_relaxed);
        Slot& slot = slots_[index % kSlotCount];
        const auto n = static_cast<int>(*got);
        for (int i = 0; i < n; ++i) {
            const float* frame = interleaved_.data() + static_cast<std::ptrdiff_t>(i) * channels_;
            slot.left[i] = frame[0];
            slot.right[i] = channels_ > 1 ? frame[1] : frame[0];
        }
        slot.generation = producing_.generation;
        slot.fileFrame = nextFrame_;
        slot.frames = n;
        written_.store(index + 1, std::memory_order_release);
        nextFrame_ += n;
        remaining_ -= n;
        ++filled;
    }
    return filled;
}

void StemStream::dropSlotsBefore(std::uint32_t generation) {
    auto taken = taken_.load(std::memory_order_relaxed);
    const auto written = written_.load(std::memory_order_acquire);
    while (taken < written && slots_[taken % kSlotCount].generation < generation) ++taken;
    taken_.store(taken, std::memory_order_release);
}

void StemStream::beginSegment(std::uint32_t generation, std::int64_t start, std::int64_t count) {
    generation_ = generation;
    expected_ = start;
    end_ = start + std::max<std::int64_t>(0, count);
    dropSlotsBefore(generation);
}

void StemStream::endSegment() {
    dropSlotsBefore(generation_ + 1);
    expected_ = end_ = 0;
}

bool StemStream::readyToStart() const {
    const std::int64_t wanted = std::min(kStartFrames, end_ - expected_);
    if (wanted <= 0) return true;
    std::int64_t ready = 0;  // frames from expected_ on, without a gap
    const auto written = written_.load(std::memory_order_acquire);
    for (auto index = taken_.load(std::memory_order_relaxed); index < written && ready < wanted; ++index) {
        const Slot& slot = slots_[index % kSlotCount];
        if (slot.generation < generation_) continue;
        if (slot.generation > generation_ || slot.fileFrame > expected_ + ready) break;
        ready = std::max(ready, slot.fileFrame + slot.frames - expected_);
    }
    return ready >= wanted;
}

void StemStream::read(float* left, float* right, std::int64_t frames) {
    std::int64_t filled = 0;
    auto silence = [&](std::int64_t n) {
        std::fill_n(left + filled, n, 0.0F);
        std::fill_n(right + filled, n, 0.0F);
        filled += n;
    };
    while (filled < frames) {
        if (expected_ >= end_) {
            silence(frames - filled);
            break;
        }
        const auto taken = taken_.load(std::memory_order_relaxed);
        if (taken == written_.load(std::memory_order_acquire)) {
            // Not read in time: play silence for the missing frames and stay on the file's timeline.
            const auto missing = std::min(frames - filled, end_ - expected_);
            silence(missing);
            expected_ += missing;
            underruns_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const Slot& slot = slots_[taken % kSlotCount];
        if (slot.generation > generation_) {
            // Already read for a later segment: this one is being replaced, so it ends here.
            silence(frames - filled);
            break;
        }
        if (slot.generation < generation_ || slot.fileFrame + slot.frames <= expected_) {
            taken_.store(taken + 1, std::memory_order_release);
            continue;
        }
        if (slot.fileFrame > expected_) {
            const auto gap = std::min(frames - filled, slot.fileFrame - expected_);
            silence(gap);
            expected_ += gap;
            continue;
        }
        const auto offset = expected_ - slot.fileFrame;
        const auto take = std::min({slot.frames - offset, frames - filled, end_ - expected_});
        std::copy_n(slot.left + offset, take, left + filled);
        std::copy_n(slot.right + offset, take, right + filled);
        filled += take;
        expected_ += take;
        if (offset + take == slot.frames) taken_.store(taken + 1, std::memory_order_release);
    }
}

}  // namespace harmolade::audio
