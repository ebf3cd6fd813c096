#pragma once
// The beat network as beat detection sees it. The ONNX wrapper implements it; tests use fakes.

#include <span>
#include <vector>

#include "core/Result.h"

namespace harmolade {

// One value per spectrogram frame of each curve, as the network gives them.
struct BeatActivations {
    std::vector<float> beat;
    std::vector<float> downbeat;
};

class BeatActivationModel {
public:
    virtual ~BeatActivationModel() = default;

    // `spectrogram`: one chunk of 1,500 frames of 128 log-mel bands, frame-major (1,500 · 128
    // floats). Gives 1,500 activations in each curve.
    virtual Result<BeatActivations> run(std::span<const float> spectrogram) = 0;

protected:
    BeatActivationModel() = default;
    BeatActivationModel(const BeatActivationModel&) = default;
    BeatActivationModel& operator=(const BeatActivationModel&) = default;
};

}  // namespace harmolade
