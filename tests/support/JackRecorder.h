#pragma once
// A small JACK client for tests and benchmarks: one input port that records what reaches it, indexed by
// the server's frame time, so that what a client played can be looked up at the frame an action was
// taken. Frames of cycles the recorder missed read as NaN.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace harmolade::test {

class JackRecorder {
public:
    // Connects to the server named by JACK_DEFAULT_SERVER with room for `seconds` of audio; ok() tells
    // whether it did. Its callback asks for real-time scheduling (refused quietly where not granted), so
    // that the recording misses as few cycles as the server allows.
    explicit JackRecorder(double seconds);
    ~JackRecorder();
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    bool ok() const { return client_ != nullptr; }
    double sampleRate() const { return sampleRate_; }
    // Connects the first output port whose full name matches `pattern` to the recorder, retrying every
    // 50 ms until it exists or `timeout` passes.
    bool connectFrom(const std::string& pattern, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Connections made (not found made already) by connectFrom().
    int connectionsMade() const { return connectionsMade_; }
    // The server's frame time now.
    std::uint32_t frameNow() const;
    // Whether frames up to `frame` have been recorded (or passed unrecorded).
    bool reached(std::uint32_t frame) const;
    // Frames [from, to) as recorded; NaN where nothing was recorded.
    std::vector<float> samples(std::uint32_t from, std::uint32_t to) const;
    // Cycles in which the recorder ran with real-time scheduling, and in all.
    std::uint64_t realTimeCycles() const { return realTimeCycles_.load(); }
    std::uint64_t cycles() const { return cycles_.load(); }
    // Cycles the server reported as overrun (a client, or the server itself, late) since the recorder
    // connected.
    std::uint64_t xruns() const { return xruns_.load(); }
    // Of those, the ones reported while the server's frame time was within [from, to) (the first 256
    // are kept).
    std::uint64_t xrunsBetween(std::uint32_t from, std::uint32_t to) const;
    // The frames those late cycles may have cost: a cycle each, and as much again as the server said it
    // was late by.
    std::uint64_t lateFramesBetween(std::uint32_t from, std::uint32_t to) const;
    // Frames in one of the server's cycles.
    std::uint32_t periodFrames() const;

private:
    static int process(unsigned frames, void* self);
    static int noteXrun(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    double sampleRate_ = 0;
    std::vector<float> samples_;
    std::atomic<bool> started_{false};
    std::uint32_t origin_ = 0;
    std::atomic<std::uint32_t> recordedUntil_{0};  // frames after origin_
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<std::uint64_t> realTimeCycles_{0};
    std::atomic<std::uint64_t> xruns_{0};
    std::array<std::atomic<std::uint32_t>, 256> xrunFrames_{};
    std::array<std::atomic<std::uint32_t>, 256> xrunLateFrames_{};
    bool askedForRealTime_ = false;
    int connectionsMade_ = 0;
    std::atomic<bool> serverGone_{false};
};

}  // namespace harmolade::test
