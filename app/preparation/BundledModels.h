#pragma once
// The networks the preparation queues run, as they find them among the application's model files.
// The queues take them as functions, so that tests can hand in fakes; each call makes its networks
// anew on the calling (worker) thread, and they go when the run ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "core/Result.h"
#include "core/analysis/SongAnalysis.h"
#include "core/separation/StemSeparationModel.h"

namespace harmolade {

// The separation network for one run.
using SeparationModelLoader = std::function<Result<std::shared_ptr<StemSeparationModel>>()>;

// Beats, downbeats, chords and tuning of mono samples at 44,100 Hz: a record of the current version.
using SongAnalysisRunner = std::function<Result<SongAnalysis>(std::span<const float> samples)>;
// The beat and chord networks for one job, as the analysis that runs them. Made before the
// recording is read, so that a missing network fails the job without decoding anything.
using SongAnalysisLoader = std::function<Result<SongAnalysisRunner>()>;

namespace bundledModels {

// "htdemucs_6s.onnx" (six stems), else "htdemucs.onnx" (four stems), in `modelsFolder`; without
// either the run fails with OnnxHTDemucsModel::modelNotBundled().
Result<std::shared_ptr<StemSeparationModel>> separationModel(const std::filesystem::path& modelsFolder);

// The beat network "beat_this.onnx" and the chord network "chordnet.onnx" in `modelsFolder`; without
// one of them the job fails with OnnxAnalysisModels::modelNotBundled(name).
Result<SongAnalysisRunner> analysisModels(const std::filesystem::path& modelsFolder);

// The application's: the "Models" folder among its resources. Made on the main thread.
SeparationModelLoader separationLoader();
SongAnalysisLoader analysisLoader();

}  // namespace bundledModels

}  // namespace harmolade
