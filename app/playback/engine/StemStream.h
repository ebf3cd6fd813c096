#pragma once
// One stem file streamed from disk: a prefetch thread reads ahead into a ring of slots, the render
// thread takes frames out of it. Every scheduled segment gets a new, larger generation number, so
// slots read for an earlier segment are recognised and dropped instead of being played.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/audio/StemFile.h"

namespace harmolade::audio {

class StemStream {
public:
    static constexpr int kSlotFrames = 2048;
    static constexpr int kSlotCount = 32;  // about 1.5 s at 44.1 kHz
    // What a segment needs read before it starts: enough to play on while the reader keeps up.
    static constexpr std::int64_t kStartFrames = 4 * kSlotFrames;

    // `temporaryFile`, when given, is removed with the stream (a recording decoded for playback).
    explicit StemStream(StemFileReader reader, std::filesystem::path temporaryFile = {});
    ~StemStream();
    StemStream(const StemStream&) = delete;
    StemStream& operator=(const StemStream&) = delete;

    std::int64_t frameCount() const { return frames_; }
    double sampleRate() const { return sampleRate_; }

    // Main thread: what the producer should read next. A count of 0 stops reading.
    void request(std::uint32_t generation, std::int64_t start, std::int64_t count);

    // Prefetch side (one caller at a time): fills up to `maxSlots` free slots for the current
    // request; returns how many it filled.
    int pump(int maxSlots = kSlotCount);

    // Render side.
    void beginSegment(std::uint32_t generation, std::int64_t start, std::int64_t count);
    void endSegment();
    // Fills `frames` planar frames; frames past the segment, and frames that were not read in time,
    // are silent, and the stream still moves past them so that stems stay aligned.
    void read(float* left, float* right, std::int64_t frames);
    // Whether the segment's next kStartFrames (or all it has left) are read, so that it can start.
    bool readyToStart() const;
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::uint32_t generation = 0;
        std::int64_t fileFrame = 0;
        std::int32_t frames = 0;
        float left[kSlotFrames];
        float right[kSlotFrames];
    };
    struct Request {
        std::uint32_t generation = 0;
        std::int64_t start = 0;
        std::int64_t count = 0;
    };

    void dropSlotsBefore(std::uint32_t generation);

    StemFileReader reader_;
    std::filesystem::path temporaryFile_;
    std::int64_t frames_ = 0;
    double sampleRate_ = 44100;
    int channels_ = 2;

    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> taken_{0};

    std::mutex requestMutex_;
    Request pending_;

    // Producer state.
    Request producing_;
    std::int64_t nextFrame_ = 0;
    std::int64_t remaining_ = 0;
    std::vector<float> interleaved_;

    // Consumer state.
    std::uint32_t generation_ = 0;
    std::int64_t expected_ = 0;
    std::int64_t end_ = 0;
    std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace harmolade::audio
