#pragma once
// The networks the preparation queues run, as they find them among the model files: first in the
// user's models folder, then among the application's resources. The queues take them as functions,
// so that tests can hand in fakes; each call looks for the files and makes its networks anew on the
// calling (worker) thread, so a file put in place meanwhile is found by the next try, and the
// networks go when the run ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/analysis/SongAnalysis.h"
#include "core/separation/StemSeparationModel.h"

namespace harmolade {

// The separation network for one run.
using SeparationModelLoader = std::function<Result<std::shared_ptr<StemSeparationModel>>()>;

// Beats, downbeats, chords and tuning of mono samples at 44,100 Hz: a record of the current version.
// Asked through the token, it fails at its next block.
using SongAnalysisRunner = std::function<Result<SongAnalysis>(std::span<const float> samples, std::stop_token stop)>;
// The beat and chord networks for one job, as the analysis that runs them. Made before the
// recording is read, so that a missing network fails the job without decoding anything.
using SongAnalysisLoader = std::function<Result<SongAnalysisRunner>()>;

namespace bundledModels {

// A network file that is in none of the folders. The message says what to do, in one sentence
// without a capital, so that it can follow "Couldn't …: ": "put htdemucs_6s.onnx or htdemucs.onnx
// into ~/.local/share/Harmolade/Models."
inline constexpr const char* kMissingModelDomain = "MissingModel";
// The message of a missing-model error; nothing for any other error.
std::optional<std::string> missingModelAdvice(const Error& error);
// What the user is told about the analysis networks' files after a failed analysis, as a sentence
// that can follow "Couldn't …: ": the missing-model advice, or for a beat or chord network file that
// does not fit, its name and what did not fit ("ill-fitting model chordnet.onnx: …"). Nothing for
// any other error.
std::optional<std::string> analysisModelAdvice(const Error& error);

// The folders searched, in order: the user's models folder, then the resources' "Models".
std::vector<std::filesystem::path> modelFolders();

// "htdemucs_6s.onnx" (six stems), else "htdemucs.onnx" (four stems), from the first of `folders`
// that holds either; without either the run fails with a missing-model error naming folders[0].
Result<std::shared_ptr<StemSeparationModel>> separationModel(std::span<const std::filesystem::path> folders);

// The beat network "beat_this.onnx" and the chord network "chordnet.onnx", each from the first of
// `folders` that holds it; without them the job fails with a missing-model error naming every file
// that is missing and folders[0].
Result<SongAnalysisRunner> analysisModels(std::span<const std::filesystem::path> folders);

// The application's, on modelFolders(), found here on the main thread.
SeparationModelLoader separationLoader();
SongAnalysisLoader analysisLoader();

}  // namespace bundledModels

}  // namespace harmolade
