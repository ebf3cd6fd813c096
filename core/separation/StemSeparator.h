#pragma once
// Splits a whole recording into its sources by running the separation network over overlapping
// segments and blending their outputs with triangular weights. Each stretch of every stem goes to
// the sink as soon as no later segment can change it, so neither the recording nor the result is
// ever held whole: the working set is one segment of input and one of output per source.
//
// A run is synchronous on the caller's thread; one object must not run twice at the same time.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/Result.h"
#include "core/separation/HTDemucsSpectrogram.h"
#include "core/separation/PCMSource.h"
#include "core/separation/SeparationCancelled.h"
#include "core/separation/SeparationProgress.h"
#include "core/separation/StemSeparationModel.h"
#include "core/separation/StemSink.h"

namespace harmolade {

class StemSeparator {
public:
    using ProgressCallback = std::function<void(const SeparationProgress&)>;
    using CancellationTest = std::function<bool()>;

    struct MeanAndStd {
        float mean = 0;
        float std = 1;
    };

    // `overlap`: the fraction of a segment that consecutive segments share (the application: 0.25).
    // `normalize`: whether the network sees the input scaled by the whole recording's mean and
    // standard deviation (the application: true).
    StemSeparator(std::shared_ptr<StemSeparationModel> model, double overlap, bool normalize);

    StemSeparationModel& model() const { return *model_; }
    double overlap() const { return overlap_; }
    bool normalize() const { return normalize_; }

    // Separates the whole source into the sink. `progress` is called once before the first segment
    // and after each segment's write; `isCancelled` is asked before each block of the source's
    // statistics and before each segment is read, and a true answer ends the run with SeparationCancelled. Errors of the source, the model and the sink
    // end the run unchanged; what was written stays written. The source must have as many channels
    // as the model's configuration.
    Result<void> run(PCMSource& source, StemSink& sink, const ProgressCallback& progress = {},
                     const CancellationTest& isCancelled = {});

    // Segment starts 0, s, 2s, … below frameCount, with stride s = ⌊segment · (1 − overlap)⌋ (> 0).
    static std::vector<std::int64_t> chunkStarts(std::int64_t frameCount, std::int64_t segment, double overlap);
    // Blending weights of one segment: rising from 1/(h+1) to 1 at h = length / 2, then falling.
    static std::vector<float> transitionWeights(std::int64_t length);
    // Of the mono mix of the whole source, read in blocks of 65,536 frames; `isCancelled` is asked
    // before each.
    static Result<MeanAndStd> meanAndStd(PCMSource& source, const CancellationTest& isCancelled = {});
    // One segment (channels · segment samples, planar) through the network: the time branch plus the
    // inverse transform of the frequency branch, sources · channels rows of segment samples.
    Result<std::vector<float>> separateChunk(std::span<const float> chunk);

private:
    std::shared_ptr<StemSeparationModel> model_;
    double overlap_;
    bool normalize_;
    HTDemucsSpectrogram spectrogram_;
};

}  // namespace harmolade
