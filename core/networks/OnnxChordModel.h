#pragma once
// The chord network ("chordnet.onnx"): input "cqt" [1, frames, 252], outputs "triad", "bass",
// "seventh", "ninth", "eleventh", "thirteenth" [1, frames, classes]. Made per analysed song on the
// job's thread and used there.

#include <filesystem>
#include <memory>
#include <span>

#include "core/Result.h"
#include "core/networks/ChordActivationModel.h"

namespace harmolade {

namespace ort {
struct Session;
}

class OnnxChordModel final : public ChordActivationModel {
public:
    static constexpr const char* kModelName = "chordnet";

    // The file from the first of `modelsFolders` that holds it. Fails with
    // OnnxAnalysisModels::modelNotBundled, an "ill-fitting model" error or the runtime's error.
    static Result<std::unique_ptr<OnnxChordModel>> create(std::span<const std::filesystem::path> modelsFolders);
    static Result<std::unique_ptr<OnnxChordModel>> create(const std::filesystem::path& modelsFolder) {
        return create(std::span(&modelsFolder, 1));
    }
    ~OnnxChordModel() override;
    OnnxChordModel(const OnnxChordModel&) = delete;
    OnnxChordModel& operator=(const OnnxChordModel&) = delete;

    // Besides the runtime's errors: "missing model output" when a head is absent, and "model output of
    // the wrong size" unless each head holds frames × its classes (domain OnnxAnalysisModels).
    // No frames give empty heads without running the network.
    Result<ChordProbabilities> run(std::span<const float> cqt, int frames) override;

private:
    explicit OnnxChordModel(std::unique_ptr<ort::Session> session);

    std::unique_ptr<ort::Session> session_;
};

}  // namespace harmolade
