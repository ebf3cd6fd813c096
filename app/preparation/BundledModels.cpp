#include "app/preparation/BundledModels.h"

#include "core/analysis/ChordAnalysis.h"
#include "core/networks/OnnxBeatModel.h"
#include "core/networks/OnnxChordModel.h"
#include "core/networks/OnnxHTDemucsModel.h"
#include "shared/AppPaths.h"

namespace harmolade::bundledModels {

namespace fs = std::filesystem;

Result<std::shared_ptr<StemSeparationModel>> separationModel(const fs::path& modelsFolder) {
    auto bundled = OnnxHTDemucsModel::bundledModel(modelsFolder);
    if (!bundled) return bundled.error();
    // Asked to keep to the CPU; this platform's runtime has no other provider to offer.
    auto model = OnnxHTDemucsModel::create(bundled->file, bundled->configuration, true, "CPUOnly");
    if (!model) return model.error();
    return std::shared_ptr<StemSeparationModel>(std::move(*model));
}

Result<SongAnalysisRunner> analysisModels(const fs::path& modelsFolder) {
    auto beats = OnnxBeatModel::create(modelsFolder);
    if (!beats) return beats.error();
    auto chords = OnnxChordModel::create(modelsFolder);
    if (!chords) return chords.error();
    // Shared, so the runner can be copied; both go when the job's last copy does.
    std::shared_ptr<BeatActivationModel> beatModel = std::move(*beats);
    std::shared_ptr<ChordActivationModel> chordModel = std::move(*chords);
    return SongAnalysisRunner([beatModel, chordModel](std::span<const float> samples) {
        return ChordAnalysis::analyze(samples, *beatModel, *chordModel);
    });
}

// The folder is found here, on the main thread; the loaders run on workers.
SeparationModelLoader separationLoader() {
    return [folder = paths::resourceFolder() / "Models"] { return separationModel(folder); };
}

SongAnalysisLoader analysisLoader() {
    return [folder = paths::resourceFolder() / "Models"] { return analysisModels(folder); };
}

}  // namespace harmolade::bundledModels
