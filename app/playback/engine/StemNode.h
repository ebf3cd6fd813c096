#pragma once
// A player node for one stem: plays scheduled segments of its file from a start time on the host
// clock. Its player time counts its frames since it started, on the input clock of the time-pitch
// stage (so in file frames whatever the speed, and the stage's latency comes on top of what is
// heard); before the start it is negative.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/playback/engine/StemStream.h"

namespace harmolade::audio {

class AudioEngine;

class StemNode {
public:
    StemNode(AudioEngine& engine, std::unique_ptr<StemStream> stream);
    StemNode(const StemNode&) = delete;
    StemNode& operator=(const StemNode&) = delete;

    // Main thread.
    // Plays frames [start, start + count) of the file once the node plays. A node holds one segment:
    // scheduling again replaces it (callers stop the node first).
    void scheduleSegment(std::int64_t start, std::int64_t count);
    // Starts at `hostTime`, or at once. Stems given the same host time start on the same frame.
    void play(std::optional<double> hostTime = std::nullopt);
    // Drops the scheduled segment; the player time starts again at the next play.
    void stop();
    // Keeps the first frames from `start` on read ahead, for a segment scheduled there later (a loop's
    // restart); a negative start keeps none.
    void cue(std::int64_t start);
    bool isPlaying() const { return playing_; }
    void setVolume(float volume);
    float volume() const { return volume_; }
    // Frames rendered since the start of the current play as last reported by the render thread;
    // none while stopped or before the render thread has taken up the current play.
    std::optional<std::int64_t> playerSampleTime() const;

    std::int64_t frameCount() const { return stream_->frameCount(); }
    double sampleRate() const { return stream_->sampleRate(); }
    StemStream& stream() { return *stream_; }

    // Render side (called by the engine only).
    void applySegment(std::uint32_t generation, std::int64_t start, std::int64_t count, std::int64_t cued);
    void applyPlay(std::uint16_t epoch, bool hasTime, double hostTime);
    void applyStop();
    void applyVolume(float volume) { targetVolume_ = volume; }
    // Renders `frames` upstream frames, the first being input frame `firstFrame` at `hostTime`, each
    // `step` seconds apart.
    void render(float* left, float* right, std::int64_t frames, std::int64_t firstFrame, double hostTime,
                double step);
    // Reports the player time at input frame `inputFrame` (where the last render ends).
    void publish(double inputFrame);
    bool isRenderPlaying() const { return renderPlaying_; }
    // Whether the node plays and starts before `hostTime` (on the input clock), not having started yet.
    bool startsBefore(double hostTime) const;
    // Moves a start that has not happened yet to `hostTime`.
    void postponeStart(double hostTime);
    float takeVolumeRamp(float& from);

private:
    static constexpr std::int64_t kNoTime = INT64_MIN;

    AudioEngine& engine_;
    std::unique_ptr<StemStream> stream_;

    // Main thread.
    bool playing_ = false;
    float volume_ = 1.0F;
    std::uint16_t epoch_ = 0;
    std::uint32_t generation_ = 0;

    // Render side.
    bool renderPlaying_ = false;
    bool started_ = false;
    bool startsAtTime_ = false;
    double startHost_ = 0;
    std::uint16_t renderEpoch_ = 0;
    std::int64_t startFrame_ = 0;  // input frame at which the current play started
    float targetVolume_ = 1.0F;
    float appliedVolume_ = 1.0F;

    std::atomic<std::int64_t> published_{kNoTime};
};

}  // namespace harmolade::audio
