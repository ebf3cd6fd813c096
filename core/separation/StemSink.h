#pragma once
// Where the separator writes finished stretches of every stem.

#include <cstdint>
#include <vector>

#include "core/Result.h"

namespace harmolade {

class StemSink {
public:
    virtual ~StemSink() = default;

    // One entry per source, in the configuration's source order, each channels · count floats planar
    // by channel. Each call continues every stem where the previous one ended.
    virtual Result<void> write(const std::vector<std::vector<float>>& stems, std::int64_t count) = 0;

protected:
    StemSink() = default;
    StemSink(const StemSink&) = default;
    StemSink(StemSink&&) = default;
    StemSink& operator=(const StemSink&) = default;
    StemSink& operator=(StemSink&&) = default;
};

}  // namespace harmolade
