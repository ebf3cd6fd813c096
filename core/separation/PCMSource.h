#pragma once
// Where the separator reads a recording from: random access to frame ranges, planar by channel.

#include <cstdint>
#include <vector>

#include "core/Result.h"

namespace harmolade {

class PCMSource {
public:
    virtual ~PCMSource() = default;

    virtual std::int64_t frameCount() const = 0;
    virtual std::int64_t channelCount() const = 0;
    // channelCount() · count floats, channel c at c · count … c · count + count − 1. `start` may be
    // negative; frames outside 0 … frameCount() − 1 read as 0. `count` must not be negative.
    virtual Result<std::vector<float>> read(std::int64_t start, std::int64_t count) = 0;

protected:
    PCMSource() = default;
    PCMSource(const PCMSource&) = default;
    PCMSource(PCMSource&&) = default;
    PCMSource& operator=(const PCMSource&) = default;
    PCMSource& operator=(PCMSource&&) = default;
};

}  // namespace harmolade
