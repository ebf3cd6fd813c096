/*
 * Turns model files on disk into networks ready to run for stem separation and song analysis, and
 * their failures into text for the user. Each loader fixes its folder list when it is made, then
 * runs separationModel or analysisModels on that list at every call. Errors travel back as Result
 * values: an absent file gets the domain kMissingModelDomain, by which missingModelAdvice
 * recognises it later, while other errors pass through unchanged.
 */
#include "app/preparation/BundledModels.h"

#include "core/analysis/ChordAnalysis.h"
#include "core/networks/OnnxAnalysisModels.h"
#include "core/networks/OnnxBeatModel.h"
#include "core/networks/OnnxChordModel.h"
#include "core/networks/OnnxHTDemucsModel.h"
#include "shared/AppPaths.h"

namespace harmolade::bundledModels {

namespace fs = std::filesystem;

namespace {

Error missingModel(const std::string& files, std::span<const fs::path> folders) {
    // Calling front() on an empty span is undefined, so an empty list gives an empty folder name
    // instead.
    const std::string folder = folders.empty() ? std::string() : paths::shownPath(folders.front());
    return makeError(kMissingModelDomain, "put " + files + " into " + folder + ".");
}

}  // namespace

std::optional<std::string> missingModelAdvice(const Error& error) {
    if (error.domain != kMissingModelDomain) return std::nullopt;
    return error.message;
}

std::optional<std::string> analysisModelAdvice(const Error& error) {
    if (auto missing = missingModelAdvice(error)) return missing;
    if (OnnxAnalysisModels::isIllFittingModel(error)) return error.message;
    return std::nullopt;
}

std::vector<fs::path> modelFolders() { return {paths::modelsFolder(), paths::resourceFolder() / "Models"}; }

Result<std::shared_ptr<StemSeparationModel>> separationModel(std::span<const fs::path> folders) {
    auto bundled = OnnxHTDemucsModel::bundledModel(folders);
    if (!bundled) {
        // Only the not-bundled error becomes missing-model advice; any other failure keeps its own
        // domain and message.
        if (OnnxHTDemucsModel::isModelNotBundled(bundled.error()))
            return missingModel("htdemucs_6s.onnx or htdemucs.onnx", folders);
        return bundled.error();
    }
    // Asked to keep to the CPU; this platform's runtime has no other provider to offer.
    auto model = OnnxHTDemucsModel::create(bundled->file, bundled->configuration, true, "CPUOnly");
    if (!model) return model.error();
    return std::shared_ptr<StemSeparationModel>(std::move(*model));
}

Result<SongAnalysisRunner> analysisModels(std::span<const fs::path> folders) {
    // Both names at once, so one copy into the folder mends it.
    std::vector<std::string> missing;
    // The order here is the order in the message: with both absent it reads "put beat_this.onnx
    // and chordnet.onnx into …".
    for (const char* name : {OnnxBeatModel::kModelName, OnnxChordModel::kModelName})
        if (!OnnxAnalysisModels::modelURL(folders, name)) missing.push_back(std::string(name) + ".onnx");
    if (missing.size() == 2) return missingModel(missing[0] + " and " + missing[1], folders);
    if (missing.size() == 1) return missingModel(missing[0], folders);

    auto beats = OnnxBeatModel::create(folders);
    if (!beats) return beats.error();
    auto chords = OnnxChordModel::create(folders);
    if (!chords) return chords.error();
    // Shared, so the runner can be copied; both go when the job's last copy does.
    std::shared_ptr<BeatActivationModel> beatModel = std::move(*beats);
    std::shared_ptr<ChordActivationModel> chordModel = std::move(*chords);
    // The samples are only borrowed, so the caller must keep them alive until the call returns.
    return SongAnalysisRunner([beatModel, chordModel](std::span<const float> samples, std::stop_token stop) {
        return ChordAnalysis::analyze(samples, *beatModel, *chordModel, std::move(stop));
    });
}

SeparationModelLoader separationLoader() {
    // The list is captured by value because a span owns nothing: each call views the closure's own
    // copy.
    return [folders = modelFolders()] { return separationModel(folders); };
}

SongAnalysisLoader analysisLoader() {
    return [folders = modelFolders()] { return analysisModels(folders); };
}

}  // namespace harmolade::bundledModels
