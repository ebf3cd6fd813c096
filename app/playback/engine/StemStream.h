#pragma once
// One stem file streamed from disk: a prefetch thread reads ahead into a ring of slots, the render
// thread takes frames out of it.
//
// What is read follows a program: frames [start, end) of the file and then, for a loop, [loopFrom, end)
// over and over. Frames are counted in the order they play (the play index), so the reader can read the
// next pass of a loop ahead while this one plays. Every scheduled segment gets a new, larger generation
// number, so slots read for an earlier segment are recognised and dropped instead of being played; a
// loop changed while the stems play changes the program in place, and what was read ahead under the
// old one is kept as far as the two agree (a slot read before the change plays only where its play
// index and file frame are the ones the pass is at).
//
// Beside the ring, the stream keeps a cue: the first frames from one position (a loop's start), read
// ahead while something else plays, so that a segment scheduled there starts from them at once and the
// ring has the time of the cue to catch up. The cue is lent to the render thread with a segment and
// read again only once every loan has come back.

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
    static constexpr int kSlotCount = 40;
    // Read ahead as a rule: about 1.5 s at 44.1 kHz. The rest of the ring is kept for the frames a loop
    // change makes read again, which queue behind what was read ahead under the old loop.
    static constexpr int kReadAheadSlots = 32;
    // What a segment needs read before it starts: enough to play on while the reader keeps up.
    static constexpr std::int64_t kStartFrames = 4 * kSlotFrames;
    static constexpr std::int64_t kCueFrames = 12 * kSlotFrames;  // about half a second at 44.1 kHz

    // Frames [start, end) of the file, then [loopFrom, end) again and again when loopFrom is not negative.
    // A start at or past the end begins with the loop at once. Frames past the file's own end are silent.
    struct Program {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t loopFrom = -1;
        bool loops() const { return loopFrom >= 0 && loopFrom < end; }
    };

    // `temporaryFile`, when given, is removed with the stream (a recording decoded for playback).
    explicit StemStream(StemFileReader reader, std::filesystem::path temporaryFile = {});
    ~StemStream();
    StemStream(const StemStream&) = delete;
    StemStream& operator=(const StemStream&) = delete;

    std::int64_t frameCount() const { return frames_; }
    double sampleRate() const { return sampleRate_; }

    // Main thread: what the producer should read next; an empty program (end 0, no loop) stops
    // reading. Returns how many of the first frames the cue lends the segment (0 when the cue is not of
    // its start or not read).
    std::int64_t request(std::uint32_t generation, const Program& program);
    // Main thread: the position to keep cued; a negative one keeps none.
    void cue(std::int64_t start);
    // The position whose frames the cue holds read; -1 while none are.
    std::int64_t cuedFrom();

    // Prefetch side (one caller at a time): fills up to `maxSlots` free slots for the current program;
    // returns how many it filled.
    int pump(int maxSlots = kReadAheadSlots);

    // Render side.
    // `cued`: the frames the cue lends the segment, as request() answered.
    void beginSegment(std::uint32_t generation, const Program& program, std::int64_t cued = 0);
    void endSegment();
    // Fills `frames` planar frames of the pass under way (the caller reads no further than its end);
    // frames past the file's end, and frames that were not read in time, are silent, and the stream
    // still moves past them so that stems stay aligned.
    void read(float* left, float* right, std::int64_t frames);
    // The pass reached the program's end: the frames after it are the loop's, from its start.
    void beginPass();
    // From the next frame on, the pass ends at `end` and loops from `loopFrom` (none when negative).
    void changeLoop(std::int64_t end, std::int64_t loopFrom);
    // Whether the next kStartFrames of the pass (or all it has left) are read, so that it can start.
    bool readyToStart() const;
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::uint32_t generation = 0;
        std::uint32_t change = 0;  // the loop changes taken up when it was read
        std::int64_t index = 0;    // play index of the first frame
        std::int64_t fileFrame = 0;
        std::int32_t frames = 0;
        float left[kSlotFrames];
        float right[kSlotFrames];
    };
    // Where reading goes on: the frame at play index `index` is file frame `file`, and the pass ends at
    // `end`, looping from `loopFrom`.
    struct Place {
        std::uint32_t generation = 0;
        std::uint32_t change = 0;  // the loop changes taken up within the generation
        std::int64_t index = 0;
        std::int64_t file = 0;
        std::int64_t end = 0;
        std::int64_t loopFrom = -1;
    };
    struct Request {
        std::uint32_t generation = 0;
        Program program;
        std::int64_t cued = 0;  // frames from start on that the cue holds
    };

    // A loop change as the render thread made it: from play index `from` (file frame `fromFile`) the
    // pass ends at `end` and loops from `loopFrom`; up to `agreeUntil` the old program read the same.
    struct Change {
        std::uint32_t generation = 0;
        std::uint32_t number = 0;
        std::int64_t from = 0;
        std::int64_t fromFile = 0;
        std::int64_t agreeUntil = 0;
        std::int64_t end = 0;
        std::int64_t loopFrom = -1;
    };

    void dropSlotsBefore(std::uint32_t generation);
    void fillCue();
    void returnCue();
    // Producer: moves past the end of a pass and past the file's own end; false when nothing is left
    // to read.
    bool settle(Place& place) const;
    bool readChange(Change& change) const;
    static void silence(float* left, float* right, std::int64_t frames);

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

    // The last loop change, written by the render thread, read by the producer: the sequence is odd
    // while the fields are being written.
    std::atomic<std::uint64_t> changeSequence_{0};
    std::atomic<std::int64_t> changeFields_[7] = {};

    // The cue: positions under requestMutex_; its frames written by the producer while no loan is
    // out, read by the render thread while one is.
    std::int64_t cueWanted_ = -1;
    std::int64_t cueStart_ = -1;  // of the frames read; -1 while none (or while being read)
    std::int64_t cueFrames_ = 0;
    std::uint64_t cueLent_ = 0;
    std::atomic<std::uint64_t> cueReturned_{0};
    std::vector<float> cueLeft_, cueRight_;

    // Producer state.
    Place producing_;
    bool reading_ = false;  // something is left to read
    int spareLeft_ = 0;     // slots past the read-ahead still allowed since the last loop change
    std::int64_t seekedTo_ = -1;  // the reader's position, -1 when unknown
    std::vector<float> interleaved_;

    // Consumer state: the next frame to play.
    Place playing_;
    std::int64_t cuedUntil_ = 0;  // play indexes [0, cuedUntil_) come from the cue
    bool holdsCue_ = false;
    std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace harmolade::audio
