#pragma once
// Renders a set of stem files, played together, through the engine's graph into buffers: what the
// player would play at a speed and transposition, with the time-pitch delay trimmed so that output
// frame 0 is the first frame of the mix. Used by the stem-render tool and the benchmark.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/Result.h"

namespace harmolade::audio {

struct StemRenderSettings {
    float rate = 1.0F;
    float cents = 0.0F;
    double start = 0;                // seconds into the stems
    std::optional<double> seconds;  // of the stems; to the end of the first stem when absent
};

// Hands interleaved stereo blocks to `sink`; returns the sample rate.
Result<double> renderStems(const std::vector<std::filesystem::path>& files, const StemRenderSettings& settings,
                           const std::function<void(const float* interleaved, std::int64_t frames)>& sink);

}  // namespace harmolade::audio
