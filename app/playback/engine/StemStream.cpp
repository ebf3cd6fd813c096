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
      cueLeft_(static_cast<std::size_t>(kCueFrames)),
      cueRight_(static_cast<std::size_t>(kCueFrames)),
      interleaved_(static_cast<std::size_t>(kSlotFrames * channels_)) {}

StemStream::~StemStream() {
    if (!temporaryFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporaryFile_, ignored);
    }
}

std::int64_t StemStream::request(std::uint32_t generation, std::int64_t start, std::int64_t count) {
    std::lock_guard lock(requestMutex_);
    count = std::max<std::int64_t>(0, count);
    std::int64_t cued = 0;
    if (count > 0 && cueStart_ >= 0 && cueStart_ == start && cueStart_ == cueWanted_) {
        cued = std::min(cueFrames_, count);
        if (cued > 0) ++cueLent_;
    }
    pending_ = Request{generation, start, count, cued};
    return cued;
}

void StemStream::cue(std::int64_t start) {
    std::lock_guard lock(requestMutex_);
    cueWanted_ = start < 0 || start >= frames_ ? -1 : start;
}

std::int64_t StemStream::cuedFrom() {
    std::lock_guard lock(requestMutex_);
    return cueStart_ == cueWanted_ ? cueStart_ : -1;
}

// Producer side: reads the cue when it is wanted elsewhere and no loan of it is out; the ring's reader
// then goes back to where it was.
void StemStream::fillCue() {
    std::int64_t start = -1;
    {
        std::lock_guard lock(requestMutex_);
        if (cueWanted_ < 0 || cueWanted_ == cueStart_ || cueReturned_.load(std::memory_order_acquire) != cueLent_) return;
        start = cueWanted_;
        cueStart_ = -1;  // not lent while being read
    }
    std::int64_t filled = 0;
    if (reader_.seek(start).ok()) {
        while (filled < kCueFrames) {
            const std::int64_t want = std::min<std::int64_t>(kSlotFrames, kCueFrames - filled);
            const auto got = reader_.readInterleaved(interleaved_.data(), want);
            if (!got.ok() || *got <= 0) break;
            for (std::int64_t i = 0; i < *got; ++i) {
                const float* frame = interleaved_.data() + i * channels_;
                cueLeft_[static_cast<std::size_t>(filled + i)] = frame[0];
                cueRight_[static_cast<std::size_t>(filled + i)] = channels_ > 1 ? frame[1] : frame[0];
            }
            filled += *got;
        }
    }
    if (remaining_ > 0 && !reader_.seek(nextFrame_).ok()) remaining_ = 0;
    std::lock_guard lock(requestMutex_);
    if (cueWanted_ != start) return;  // moved meanwhile: read again at the next turn
    cueStart_ = start;
    cueFrames_ = filled;
}

int StemStream::pump(int maxSlots) {
    Request wanted;
    {
        std::lock_guard lock(requestMutex_);
        wanted = pending_;
    }
    if (wanted.generation != producing_.generation) {
        producing_ = wanted;
        nextFrame_ = wanted.start + wanted.cued;
        remaining_ = wanted.count - wanted.cued;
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
    // The cue only once the ring has what the render thread needs next.
    if (filled < maxSlots) fillCue();
    return filled;
}

void StemStream::dropSlotsBefore(std::uint32_t generation) {
    auto taken = taken_.load(std::memory_order_relaxed);
    const auto written = written_.load(std::memory_order_acquire);
    while (taken < written && slots_[taken % kSlotCount].generation < generation) ++taken;
    taken_.store(taken, std::memory_order_release);
}

void StemStream::returnCue() {
    if (!holdsCue_) return;
    holdsCue_ = false;
    cueReturned_.fetch_add(1, std::memory_order_release);
}

void StemStream::beginSegment(std::uint32_t generation, std::int64_t start, std::int64_t count, std::int64_t cued) {
    returnCue();
    generation_ = generation;
    expected_ = start;
    end_ = start + std::max<std::int64_t>(0, count);
    cueBegin_ = start;
    cueEnd_ = start + cued;
    holdsCue_ = cued > 0;
    dropSlotsBefore(generation);
}

void StemStream::endSegment() {
    returnCue();
    dropSlotsBefore(generation_ + 1);
    expected_ = end_ = cueEnd_ = 0;
}

bool StemStream::readyToStart() const {
    const std::int64_t wanted = std::min(kStartFrames, end_ - expected_);
    if (wanted <= 0) return true;
    // Frames from expected_ on, without a gap: the cue's first.
    std::int64_t ready = holdsCue_ ? std::max<std::int64_t>(0, cueEnd_ - expected_) : 0;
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
        if (holdsCue_) {
            if (expected_ < cueEnd_) {
                const auto offset = static_cast<std::size_t>(expected_ - cueBegin_);
                const auto take = std::min({cueEnd_ - expected_, frames - filled, end_ - expected_});
                std::copy_n(cueLeft_.data() + offset, take, left + filled);
                std::copy_n(cueRight_.data() + offset, take, right + filled);
                filled += take;
                expected_ += take;
                continue;
            }
            returnCue();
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
