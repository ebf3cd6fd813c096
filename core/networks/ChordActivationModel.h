#pragma once
// The chord network as the analysis sees it. The ONNX wrapper implements it; tests use fakes.

#include <span>

#include "core/Result.h"
#include "core/chords/ChordDecoder.h"

namespace harmolade {

class ChordActivationModel {
public:
    virtual ~ChordActivationModel() = default;

    // `cqt`: `frames` frames of 252 constant-Q values, frame-major (frames · 252 floats). Gives the
    // six heads for that many frames.
    virtual Result<ChordProbabilities> run(std::span<const float> cqt, int frames) = 0;

protected:
    ChordActivationModel() = default;
    ChordActivationModel(const ChordActivationModel&) = default;
    ChordActivationModel& operator=(const ChordActivationModel&) = default;
};

}  // namespace harmolade
