#pragma once
// What the render thread tells the main thread, once it is heard: a loop's restart (with what the
// restart changed), a count-in click, the end of a count-in, the end of the song. Plain data, copied
// through a lock-free queue; the main thread takes them in order.

#include <cstdint>

#include "app/playback/engine/EngineCommand.h"

namespace harmolade::audio {

struct EngineEvent {
    enum class Kind : std::uint8_t {
        Restart,       // lap, beats; planned: rate and volumes as the restart set them
        CountInBeat,   // index of count clicks, hostTime
        CountInEnded,  // the pass after a restart's count-in starts
        Ended,         // the stems reached the end of the segment (the song's end) and stopped
    };
    Kind kind = Kind::Restart;
    std::uint32_t serial = 0;  // of the segment it happened in
    std::int32_t lap = 0;      // Restart: the pass it begins, 1 for the first restart
    std::int32_t index = 0;
    std::int32_t count = 0;    // Restart: count-in clicks before the pass; CountInBeat: clicks in all
    double hostTime = 0;
    bool planned = false;      // Restart: a plan was there for it
    float rate = 0;            // Restart: the speed it set (0: none)
    std::uint8_t volumeCount = 0;
    float volumes[kPlannedStems] = {};
};

}  // namespace harmolade::audio
