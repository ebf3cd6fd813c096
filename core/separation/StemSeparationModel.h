#pragma once
// The separation network as the separator sees it. The ONNX wrapper implements it; tests use fakes.

#include <span>
#include <vector>

#include "core/Result.h"
#include "core/separation/HTDemucsConfiguration.h"

namespace harmolade {

// What the network gives for one segment (S = sources, C = channels, G = segment).
struct SeparatedSegment {
    // Frequency branch: a packed spectrogram of S · C rows (row s · C + c is source s, channel c).
    std::vector<float> frequency;
    // Time branch: S · C · G samples, by source, then channel, then sample.
    std::vector<float> time;
};

class StemSeparationModel {
public:
    virtual ~StemSeparationModel() = default;

    virtual HTDemucsConfiguration configuration() const = 0;
    // `waveform`: C · G samples, planar. `spectrogram`: its packed spectrogram (2 · C · bins · frames).
    virtual Result<SeparatedSegment> run(std::span<const float> waveform, std::span<const float> spectrogram) = 0;

protected:
    StemSeparationModel() = default;
    StemSeparationModel(const StemSeparationModel&) = default;
    StemSeparationModel& operator=(const StemSeparationModel&) = default;
};

}  // namespace harmolade
