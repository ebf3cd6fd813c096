#include "app/preparation/BundledModels.h"

#include <string>
#include <system_error>

#include "shared/AppPaths.h"

namespace harmolade::bundledModels {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The network wrappers are not part of this build yet: a model file that is present cannot be run.
Error cannotRunNetworks() {
    return makeError("BundledModels", "This build of Harmolade can't run its networks yet.");
}

}  // namespace

Error notBundledSeparationModel() {
    return makeError("OnnxHTDemucsModel.LoadError", "no separation model is bundled");
}

Error notBundledAnalysisModel(const std::string& name) {
    return makeError("OnnxAnalysisModels.LoadError", "model not bundled: " + name);
}

Result<std::shared_ptr<StemSeparationModel>> separationModel(const fs::path& modelsFolder) {
    if (!present(modelsFolder / "htdemucs_6s.onnx") && !present(modelsFolder / "htdemucs.onnx"))
        return notBundledSeparationModel();
    return cannotRunNetworks();
}

Result<SongAnalysisRunner> analysisModels(const fs::path& modelsFolder) {
    for (const char* name : {"beat_this", "chordnet"})
        if (!present(modelsFolder / (std::string(name) + ".onnx"))) return notBundledAnalysisModel(name);
    return cannotRunNetworks();
}

// The folder is found here, on the main thread; the loaders run on workers.
SeparationModelLoader separationLoader() {
    return [folder = paths::resourceFolder() / "Models"] { return separationModel(folder); };
}

SongAnalysisLoader analysisLoader() {
    return [folder = paths::resourceFolder() / "Models"] { return analysisModels(folder); };
}

}  // namespace harmolade::bundledModels
