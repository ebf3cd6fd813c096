#pragma once
// A StemSink that keeps every stem in memory: for each stem, one growing array per channel.

#include <cstdint>
#include <vector>

#include "core/separation/StemSink.h"

namespace harmolade {

class InMemoryStemSink final : public StemSink {
public:
    InMemoryStemSink(std::int64_t stemCount, std::int64_t channelCount);

    // Each incoming entry must hold channelCount · count floats; there must be no more entries than stems.
    Result<void> write(const std::vector<std::vector<float>>& stems, std::int64_t count) override;

    // stems()[stem][channel][frame]
    const std::vector<std::vector<std::vector<float>>>& stems() const { return stems_; }

private:
    std::vector<std::vector<std::vector<float>>> stems_;
};

}  // namespace harmolade
