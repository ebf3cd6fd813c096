#pragma once
// One stem file streamed from disk: a prefetch thread reads ahead into a ring of slots, the render
// thread takes frames out of it. Every scheduled segment gets a new, larger generation number, so
// slots read for an earlier segment are recognised and dropped instead of being played.
// Beside the ring, the stream keeps a cue: the first frames from one position (a loop's start), read
// ahead while something else plays, so that a segment scheduled there starts from them at once and
// the ring has the time of the cue to catch up. The cue is lent to the render thread with a segment
// and read again only once every loan has come back.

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
    static constexpr std::int64_t kCueFrames = 12 * kSlotFrames;  // about half a second at 44.1 kHz

    // `temporaryFile`, when given, is removed with the stream (a recording decoded for playback).
    explicit StemStream(StemFileReader reader, std::filesystem::path temporaryFile = {});
    ~StemStream();
    StemStream(const StemStream&) = delete;
    StemStream& operator=(const StemStream&) = delete;

    std::int64_t frameCount() const { return frames_; }
    double sampleRate() const { return sampleRate_; }

    // Main thread: what the producer should read next. A count of 0 stops reading. Returns how many
    // of the first frames the cue lends the segment (0 when the cue is not of its start or not read).
    std::int64_t request(std::uint32_t generation, std::int64_t start, std::int64_t count);
    // Main thread: the position to keep cued; a negative one keeps none.
    void cue(std::int64_t start);
    // The position whose frames the cue holds read; -1 while none are.
    std::int64_t cuedFrom();

    // Prefetch side (one caller at a time): fills up to `maxSlots` free slots for the current
    // request; returns how many it filled.
    int pump(int maxSlots = kSlotCount);

    // Render side.
    // `cued`: the frames the cue lends the segment, as request() answered.
    void beginSegment(std::uint32_t generation, std::int64_t start, std::int64_t count, std::int64_t cued = 0);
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
        std::int64_t cued = 0;  // frames from start on that the cue holds
    };

    void dropSlotsBefore(std::uint32_t generation);
    void fillCue();
    void returnCue();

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

    // The cue: positions under requestMutex_; its frames written by the producer while no loan is
    // out, read by the render thread while one is.
    std::int64_t cueWanted_ = -1;
    std::int64_t cueStart_ = -1;  // of the frames read; -1 while none (or while being read)
    std::int64_t cueFrames_ = 0;
    std::uint64_t cueLent_ = 0;
    std::atomic<std::uint64_t> cueReturned_{0};
    std::vector<float> cueLeft_, cueRight_;

    // Producer state.
    Request producing_;
    std::int64_t nextFrame_ = 0;
    std::int64_t remaining_ = 0;
    std::vector<float> interleaved_;

    // Consumer state.
    std::uint32_t generation_ = 0;
    std::int64_t expected_ = 0;
    std::int64_t end_ = 0;
    std::int64_t cueBegin_ = 0;  // the segment's frames [cueBegin_, cueEnd_) come from the cue
    std::int64_t cueEnd_ = 0;
    bool holdsCue_ = false;
    std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace harmolade::audio
