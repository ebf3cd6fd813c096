#include "core/networks/OnnxHTDemucsModel.h"

#include <array>
#include <system_error>

#include "core/Precondition.h"
#include "core/networks/OnnxSession.h"

namespace harmolade {

OnnxHTDemucsModel::OnnxHTDemucsModel(HTDemucsConfiguration configuration, std::unique_ptr<ort::Session> session)
    : configuration_(std::move(configuration)), session_(std::move(session)) {}

OnnxHTDemucsModel::~OnnxHTDemucsModel() = default;

Error OnnxHTDemucsModel::modelNotBundled() { return makeError(kLoadErrorDomain, "no separation model is bundled"); }

Result<OnnxHTDemucsModel::Bundled> OnnxHTDemucsModel::bundledModel(
    std::span<const std::filesystem::path> modelsFolders) {
    const std::array<std::pair<const char*, const HTDemucsConfiguration*>, 2> candidates{{
        {"htdemucs_6s.onnx", &HTDemucsConfiguration::sixStems()},
        {"htdemucs.onnx", &HTDemucsConfiguration::fourStems()},
    }};
    // A folder is taken as a whole: the user's four-source file wins over a six-source one that
    // came with the application.
    for (const auto& folder : modelsFolders) {
        for (const auto& [name, configuration] : candidates) {
            auto file = folder / name;
            std::error_code ec;
            if (std::filesystem::exists(file, ec)) return Bundled{std::move(file), *configuration};
        }
    }
    return modelNotBundled();
}

Result<std::unique_ptr<OnnxHTDemucsModel>> OnnxHTDemucsModel::create(const std::filesystem::path& modelFile,
                                                                     HTDemucsConfiguration configuration,
                                                                     bool /*useCoreML*/, std::string /*computeUnits*/) {
    // The CoreML provider (and the compiled-model cache that goes with it) exists only on Apple
    // platforms; the runtime here never lists it, so the session always runs on the CPU provider.
    auto session =
        ort::openFittingSession(modelFile, "htdemucs", 0, modelContracts::separation(configuration), kErrorDomain);
    if (!session) return session.error();
    return std::unique_ptr<OnnxHTDemucsModel>(new OnnxHTDemucsModel(std::move(configuration), std::move(*session)));
}

const std::vector<std::string>& OnnxHTDemucsModel::inputNames() const { return session_->inputNames; }

const std::vector<std::string>& OnnxHTDemucsModel::outputNames() const { return session_->outputNames; }

Result<SeparatedSegment> OnnxHTDemucsModel::run(std::span<const float> waveform, std::span<const float> spectrogram) {
    const std::int64_t channels = configuration_.channels;
    const std::int64_t segment = configuration_.segment;
    const std::int64_t bins = configuration_.bins();
    const std::int64_t frames = configuration_.frames();
    const auto sources = static_cast<std::int64_t>(configuration_.sources.size());
    HARMOLADE_PRECONDITION(static_cast<std::int64_t>(waveform.size()) == channels * segment);
    HARMOLADE_PRECONDITION(static_cast<std::int64_t>(spectrogram.size()) == 2 * channels * bins * frames);

    const std::array inputs{
        ort::Input{session_->inputNames[0], waveform, {1, channels, segment}},
        ort::Input{session_->inputNames[1], spectrogram, {1, 2 * channels, bins, frames}},
    };
    // Only the two branches: any further output the file may list is not computed.
    const std::array<std::string_view, 2> wanted{session_->outputNames[0], session_->outputNames[1]};
    auto outputs = ort::run(*session_, inputs, wanted, kErrorDomain);
    if (!outputs) return outputs.error();
    auto& frequency = (*outputs)[0];
    auto& time = (*outputs)[1];
    if (static_cast<std::int64_t>(frequency.size()) != 2 * sources * channels * bins * frames ||
        static_cast<std::int64_t>(time.size()) != sources * channels * segment)
        return makeError(kErrorDomain, ort::kWrongOutputSize);
    return SeparatedSegment{std::move(frequency), std::move(time)};
}

}  // namespace harmolade
