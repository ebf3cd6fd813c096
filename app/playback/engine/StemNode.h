#pragma once
// A player node for one stem: its stream, which the engine's transport plays (every stem alike, from
// one start, through one loop), and its volume.

#include <cstdint>
#include <memory>

#include "app/playback/engine/StemStream.h"

namespace harmolade::audio {

class AudioEngine;

class StemNode {
public:
    StemNode(AudioEngine& engine, std::unique_ptr<StemStream> stream);
    StemNode(const StemNode&) = delete;
    StemNode& operator=(const StemNode&) = delete;

    // Main thread.
    // Has the stream read `program` ahead for the segment the engine cues next; replaces what was
    // scheduled (the engine's stopStems() and scheduleStems() call these).
    void schedule(const StemStream::Program& program);
    // Drops what was scheduled.
    void unschedule();
    // Keeps the first frames from `start` on read ahead, for a segment scheduled there later (a loop's
    // start); a negative start keeps none.
    void cue(std::int64_t start);
    void setVolume(float volume);
    // A volume the render thread set by itself (at a loop restart): only noted here.
    void noteVolume(float volume) { volume_ = volume; }
    float volume() const { return volume_; }

    std::int64_t frameCount() const { return stream_->frameCount(); }
    double sampleRate() const { return stream_->sampleRate(); }
    StemStream& stream() { return *stream_; }

    // Render side (called by the engine only).
    void applySegment(std::uint32_t generation, const StemStream::Program& program, std::int64_t cued) {
        stream_->beginSegment(generation, program, cued);
    }
    void applyUnschedule() { stream_->endSegment(); }
    void applyVolume(float volume) { targetVolume_ = volume; }
    // Renders `frames` frames of the pass under way.
    void render(float* left, float* right, std::int64_t frames) { stream_->read(left, right, frames); }
    float takeVolumeRamp(float& from);

private:
    AudioEngine& engine_;
    std::unique_ptr<StemStream> stream_;

    // Main thread.
    float volume_ = 1.0F;
    std::uint32_t generation_ = 0;

    // Render side.
    float targetVolume_ = 1.0F;
    float appliedVolume_ = 1.0F;
};

}  // namespace harmolade::audio
