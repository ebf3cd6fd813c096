/*
 * Mixes short buffers into both channels of a block, from their host time or from the block's
 * start. Main-thread calls only queue commands for the engine; the render-side methods keep the
 * pending and sounding buffers in a fixed array. An entry's id goes back to the engine when the
 * entry ends, is dropped or is cleared.
 */
#include "app/playback/engine/ClickNode.h"

#include <cmath>

#include "app/playback/engine/AudioEngine.h"

namespace harmolade::audio {

void ClickNode::scheduleBuffer(std::shared_ptr<const PcmBuffer> buffer, std::optional<double> hostTime,
                               bool interrupts) {
    if (!buffer || buffer->samples.empty()) return;
    EngineCommand command;
    command.kind = EngineCommand::Kind::ClickSchedule;
    // Read before the move on the next line empties `buffer`; what the engine retains keeps this
    // raw pointer valid on the render thread.
    command.buffer = buffer.get();
    command.bufferId = engine_.retain(std::move(buffer));
    command.hasTime = hostTime.has_value();
    command.time = hostTime.value_or(0);
    command.interrupts = interrupts;
    engine_.send(command);
}

void ClickNode::play() {
    playing_ = true;
    EngineCommand command;
    command.kind = EngineCommand::Kind::ClickPlay;
    engine_.send(command);
}

void ClickNode::stop() {
    playing_ = false;
    EngineCommand command;
    command.kind = EngineCommand::Kind::ClickStop;
    engine_.send(command);
}

void ClickNode::release(Entry& entry) {
    // Id 0 marks a click from addFromRender(), which retained nothing and so has nothing to hand
    // back.
    if (entry.id != 0) engine_.releaseFromRender(entry.id);
    entry = Entry{};
}

void ClickNode::addFromRender(const PcmBuffer* buffer, double hostTime) {
    if (!buffer || count_ == kCapacity) return;
    Entry entry;
    entry.buffer = buffer;
    entry.hasTime = true;
    entry.hostTime = hostTime;
    entries_[count_++] = entry;
    renderPlaying_ = true;
}

void ClickNode::applySchedule(const PcmBuffer* buffer, std::uint64_t id, bool hasTime, double hostTime,
                              bool interrupts) {
    if (interrupts) {
        for (std::size_t i = 0; i < count_; ++i) release(entries_[i]);
        count_ = 0;
    }
    Entry entry;
    entry.buffer = buffer;
    entry.id = id;
    entry.hasTime = hasTime;
    entry.hostTime = hostTime;
    if (count_ == kCapacity) {  // more clicks ahead than anyone schedules: drop this one
        // The refused click goes through release() too, or its buffer would stay retained.
        release(entry);
        return;
    }
    entries_[count_++] = entry;
}

void ClickNode::applyStop() {
    renderPlaying_ = false;
    for (std::size_t i = 0; i < count_; ++i) release(entries_[i]);
    count_ = 0;
}

void ClickNode::render(float* left, float* right, std::int64_t frames, double hostTime, double step) {
    if (!renderPlaying_) return;
    // Entries still needed move down over finished ones, so the array stays packed and in order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        std::int64_t offset = 0;
        if (!entry.started) {
            if (entry.hasTime) {
                const double framesAhead = (entry.hostTime - hostTime) / step;
                // Rounds up to a whole frame: 10.2 frames ahead starts at frame 11. The small
                // subtraction keeps 10.0000001, a rounding error, at 10; a late click starts at
                // frame 0.
                offset = framesAhead <= 0 ? 0 : static_cast<std::int64_t>(std::ceil(framesAhead - 1e-6));
            }
            if (offset >= frames) {
                entries_[kept++] = entry;
                continue;
            }
            entry.started = true;
        }
        const float* samples = entry.buffer->samples.data();
        const std::int64_t length = entry.buffer->frames();
        // `position` outlasts the block: a buffer longer than this one goes on from there at frame
        // 0 of the next.
        for (std::int64_t f = offset; f < frames && entry.position < length; ++f, ++entry.position) {
            left[f] += samples[entry.position];
            right[f] += samples[entry.position];
        }
        if (entry.position >= length)
            release(entry);
        else
            entries_[kept++] = entry;
    }
    count_ = kept;
}

}  // namespace harmolade::audio
