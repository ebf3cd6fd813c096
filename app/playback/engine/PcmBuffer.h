#pragma once
// A mono buffer of 32-bit float samples for the click node (clicks, auditioned notes).

#include <cstdint>
#include <vector>

namespace harmolade::audio {

struct PcmBuffer {
    double sampleRate = 44100;
    std::vector<float> samples;

    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()); }
};

}  // namespace harmolade::audio
