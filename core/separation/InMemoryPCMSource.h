#pragma once
// A PCMSource over samples held in memory (planar by channel).

#include <cstdint>
#include <vector>

#include "core/separation/PCMSource.h"

namespace harmolade {

class InMemoryPCMSource final : public PCMSource {
public:
    // channelCount must not be 0; a partial last frame is ignored.
    InMemoryPCMSource(std::vector<float> samples, std::int64_t channelCount);

    std::int64_t frameCount() const override { return frameCount_; }
    std::int64_t channelCount() const override { return channelCount_; }
    Result<std::vector<float>> read(std::int64_t start, std::int64_t count) override;

    const std::vector<float>& samples() const { return samples_; }

private:
    std::vector<float> samples_;
    std::int64_t channelCount_;
    std::int64_t frameCount_;
};

}  // namespace harmolade
