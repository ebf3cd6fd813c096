#pragma once
// A resource folder for the assembled application in a test: the source tree's resources with the
// build's tiny networks as the bundled ones (the four-stem separation model and the two analysis
// models). The test program defines HARMOLADE_TINY_MODELS.

#include <filesystem>

namespace harmolade::test {

inline std::filesystem::path makeTinyModelResources(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "Models");
    for (const auto& entry : fs::directory_iterator(fs::path(HARMOLADE_SOURCE_DIR) / "resources"))
        if (entry.path().filename() != "Models") fs::create_symlink(entry.path(), folder / entry.path().filename());
    for (const char* model : {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"})
        fs::create_symlink(fs::path(HARMOLADE_TINY_MODELS) / model, folder / "Models" / model);
    return folder;
}

}  // namespace harmolade::test
