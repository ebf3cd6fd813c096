#pragma once
// What the main thread asks of the render thread. Plain data, copied through a lock-free queue.

#include <cstdint>

namespace harmolade::audio {

class StemNode;
struct PcmBuffer;

// Loop restarts carry the volumes of at most this many stems (more stems: the main thread sets theirs).
inline constexpr int kPlannedStems = 8;

struct EngineCommand {
    enum class Kind : std::uint8_t {
        StemSegment,    // stem, generation, a = start, b = end, c = frames lent by the cue, d = loop start (-1: none)
        StemUnschedule, // stem
        StemVolume,     // stem, value
        Cue,            // serial, a = start, b = end, d = loop start: the stems' next segment, waiting for Start
        Start,          // serial, time: the cued stems start at this host time on the input clock
        Stop,           // the stems stop, whatever they play
        Loop,           // b = end, d = loop start, count = count-in clicks before each pass, a = frames per click
        Plan,           // the change the restart into pass `count` makes: value = speed (0: none), volumes
        Metronome,      // list, bufferId: the metronome's beats (none: off)
        ClickSchedule,  // buffer, bufferId, hasTime, time, interrupts
        ClickPlay,
        ClickStop,
        Rate,           // value
        PitchCents,     // value
    };
    Kind kind = Kind::Stop;
    StemNode* stem = nullptr;
    const PcmBuffer* buffer = nullptr;
    const void* list = nullptr;
    std::uint64_t bufferId = 0;
    std::uint32_t generation = 0;
    std::uint32_t serial = 0;
    bool hasTime = false;
    bool interrupts = false;
    double time = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
    std::int64_t d = -1;
    std::int32_t count = 0;
    float value = 0;
    std::uint8_t volumeCount = 0;  // Plan: 0 when it changes no volume
    float volumes[kPlannedStems] = {};
};

}  // namespace harmolade::audio
