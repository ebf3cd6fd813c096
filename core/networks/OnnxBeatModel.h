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

    // Fails with OnnxAnalysisModels::modelNotBundled or the runtime's error.
    static Result<std::unique_ptr<OnnxBeatModel>> create(const std::filesystem::path& modelsFolder);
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
