#pragma once
// The beat network ("beat_this.onnx"): input "spect" [1, 1500, 128], outputs "beat" and "downbeat"
// [1, 1500]. Made per analysed song on the job's thread and used there.

#include <filesystem>
#include <memory>
#include <span>

#include "core/Result.h"
#include "core/networks/BeatActivationModel.h"

namespace harmolade {

namespace ort {
struct Session;
}

class OnnxBeatModel final : public BeatActivationModel {
public:
    static constexpr const char* kModelName = "beat_this";

    // The file from the first of `modelsFolders` that holds it. Fails with
    // OnnxAnalysisModels::modelNotBundled, an "ill-fitting model" error or the runtime's error.
    static Result<std::unique_ptr<OnnxBeatModel>> create(std::span<const std::filesystem::path> modelsFolders);
    static Result<std::unique_ptr<OnnxBeatModel>> create(const std::filesystem::path& modelsFolder) {
        return create(std::span(&modelsFolder, 1));
    }
    ~OnnxBeatModel() override;
    OnnxBeatModel(const OnnxBeatModel&) = delete;
    OnnxBeatModel& operator=(const OnnxBeatModel&) = delete;

    // Besides the runtime's errors: "missing model output" when "beat" or "downbeat" is absent, and
    // "model output of the wrong size" unless each holds 1,500 values (domain OnnxAnalysisModels).
    Result<BeatActivations> run(std::span<const float> spectrogram) override;

private:
    explicit OnnxBeatModel(std::unique_ptr<ort::Session> session);

    std::unique_ptr<ort::Session> session_;
};

}  // namespace harmolade
