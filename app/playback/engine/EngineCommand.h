#pragma once
// What the main thread asks of the render thread. Plain data, copied through a lock-free queue.

#include <cstdint>

namespace harmolade::audio {

class StemNode;
class ClickNode;
struct PcmBuffer;

struct EngineCommand {
    enum class Kind : std::uint8_t {
        StemSegment,   // stem, generation, a = start frame, b = frame count, c = frames lent by the cue
        StemPlay,      // stem, epoch, hasTime, time
        StemStop,      // stem
        StemVolume,    // stem, value
        ClickSchedule, // buffer, bufferId, hasTime, time, interrupts
        ClickPlay,
        ClickStop,
        Rate,          // value
        PitchCents,    // value
    };
    Kind kind = Kind::StemStop;
    StemNode* stem = nullptr;
    const PcmBuffer* buffer = nullptr;
    std::uint64_t bufferId = 0;
    std::uint32_t generation = 0;
    std::uint16_t epoch = 0;
    bool hasTime = false;
    bool interrupts = false;
    double time = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
    float value = 0;
};

}  // namespace harmolade::audio
