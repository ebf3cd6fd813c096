#pragma once
// The player node for clicks and auditioned notes. It feeds the main mixer directly, so what it
// plays is not delayed by the time-pitch stage; buffers start at a host time or at once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/playback/engine/PcmBuffer.h"

namespace harmolade::audio {

class AudioEngine;

class ClickNode {
public:
    explicit ClickNode(AudioEngine& engine) : engine_(engine) {}
    ClickNode(const ClickNode&) = delete;
    ClickNode& operator=(const ClickNode&) = delete;

    // Main thread. A buffer scheduled while the node is stopped waits for play().
    // `interrupts` drops everything scheduled before it.
    void scheduleBuffer(std::shared_ptr<const PcmBuffer> buffer, std::optional<double> hostTime = std::nullopt,
                        bool interrupts = false);
    void play();
    // Drops everything scheduled.
    void stop();
    bool isPlaying() const { return playing_; }

    // Render side (called by the engine only).
    // A click the render thread places itself (the metronome, a loop's count-in), at `hostTime`; the
    // buffer is the engine's own, held as long as the stems are loaded.
    void addFromRender(const PcmBuffer* buffer, double hostTime);
    void applySchedule(const PcmBuffer* buffer, std::uint64_t id, bool hasTime, double hostTime, bool interrupts);
    void applyPlay() { renderPlaying_ = true; }
    void applyStop();
    // Adds the node's output for `frames` frames from `hostTime` on into both channels.
    void render(float* left, float* right, std::int64_t frames, double hostTime, double step);

private:
    struct Entry {
        const PcmBuffer* buffer = nullptr;
        std::uint64_t id = 0;
        bool hasTime = false;
        bool started = false;
        double hostTime = 0;
        std::int64_t position = 0;
    };
    static constexpr std::size_t kCapacity = 64;

    void release(Entry& entry);

    AudioEngine& engine_;
    bool playing_ = false;

    bool renderPlaying_ = false;
    std::array<Entry, kCapacity> entries_{};
    std::size_t count_ = 0;
};

}  // namespace harmolade::audio
