#pragma once
// The separation network ("htdemucs_6s.onnx", else "htdemucs.onnx"): input 0 the segment's waveform
// [1, C, G], input 1 its packed spectrogram [1, 2C, N/2, frames]; output 0 the frequency branch
// [1, S, 2C, N/2, frames], output 1 the time branch [1, S, C, G]. Made per separation on the job's
// thread and used there.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/separation/HTDemucsConfiguration.h"
#include "core/separation/StemSeparationModel.h"

namespace harmolade {

namespace ort {
struct Session;
}

class OnnxHTDemucsModel final : public StemSeparationModel {
public:
    // Errors of the wrapper itself ("missing model output", an output of the wrong size), code 1; a file
    // that does not meet its contract is "ill-fitting model …", code ort::kIllFittingModel.
    static constexpr const char* kErrorDomain = "OnnxHTDemucsModel";
    // Neither model file is among the resources: code 1, equal to every other such error.
    static constexpr const char* kLoadErrorDomain = "OnnxHTDemucsModel.LoadError";

    struct Bundled {
        std::filesystem::path file;
        HTDemucsConfiguration configuration;
    };

    static Error modelNotBundled();
    static bool isModelNotBundled(const Error& error) { return error == modelNotBundled(); }

    // In the first of `modelsFolders` that holds either: "htdemucs_6s.onnx" with the six-source
    // preset, else "htdemucs.onnx" with the four-source one. The application's folders are the user's
    // models folder, then the resources' "Models".
    static Result<Bundled> bundledModel(std::span<const std::filesystem::path> modelsFolders);
    static Result<Bundled> bundledModel(const std::filesystem::path& modelsFolder) {
        return bundledModel(std::span(&modelsFolder, 1));
    }

    // A session with the library's default threads. `useCoreML` and `computeUnits` ask for the CoreML
    // execution provider, which this platform's runtime never offers: they change nothing here.
    // Fails with the runtime's error, or with an "ill-fitting model" error when the file does not meet
    // the configuration's contract (modelContracts::separation).
    static Result<std::unique_ptr<OnnxHTDemucsModel>> create(const std::filesystem::path& modelFile,
                                                             HTDemucsConfiguration configuration,
                                                             bool useCoreML = false, std::string computeUnits = {});
    ~OnnxHTDemucsModel() override;
    OnnxHTDemucsModel(const OnnxHTDemucsModel&) = delete;
    OnnxHTDemucsModel& operator=(const OnnxHTDemucsModel&) = delete;

    HTDemucsConfiguration configuration() const override { return configuration_; }
    const std::vector<std::string>& inputNames() const;
    const std::vector<std::string>& outputNames() const;

    // Besides the runtime's errors: "missing model output" and "model output of the wrong size"
    // (domain OnnxHTDemucsModel), so an unfit model file never reaches the separator's size checks.
    Result<SeparatedSegment> run(std::span<const float> waveform, std::span<const float> spectrogram) override;

private:
    OnnxHTDemucsModel(HTDemucsConfiguration configuration, std::unique_ptr<ort::Session> session);

    HTDemucsConfiguration configuration_;
    std::unique_ptr<ort::Session> session_;
};

}  // namespace harmolade
