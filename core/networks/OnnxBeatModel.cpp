/*
 * Runs the beat network on one window of fixed size and returns its two activation curves. create
 * gets a session that already meets the beat contract and is the way to an instance, as the
 * constructor is private. run then binds the spectrogram, asks for both outputs and checks their
 * lengths before moving them into the result.
 */
#include "core/networks/OnnxBeatModel.h"

#include <array>

#include "core/Precondition.h"
#include "core/networks/OnnxAnalysisModels.h"
#include "core/networks/OnnxSession.h"

namespace harmolade {

namespace {
constexpr std::int64_t kFrames = 1500;
constexpr std::int64_t kBands = 128;
}  // namespace

OnnxBeatModel::OnnxBeatModel(std::unique_ptr<ort::Session> session) : session_(std::move(session)) {}

// Defined here because the header only declares ort::Session, and unique_ptr needs the complete
// type to delete it.
OnnxBeatModel::~OnnxBeatModel() = default;

Result<std::unique_ptr<OnnxBeatModel>> OnnxBeatModel::create(std::span<const std::filesystem::path> modelsFolders) {
    auto session = OnnxAnalysisModels::makeSession(modelsFolders, kModelName, modelContracts::beat());
    if (!session) return session.error();
    return std::unique_ptr<OnnxBeatModel>(new OnnxBeatModel(std::move(*session)));
}

Result<BeatActivations> OnnxBeatModel::run(std::span<const float> spectrogram) {
    // 1500 frames of 128 bands make 192,000 values; a shorter window has to be filled up by the
    // caller.
    HARMOLADE_PRECONDITION(static_cast<std::int64_t>(spectrogram.size()) == kFrames * kBands);
    const std::array inputs{ort::Input{"spect", spectrogram, {1, kFrames, kBands}}};
    // Results come back in this order, so index 0 below is the beat curve and index 1 the downbeat
    // curve.
    const std::array<std::string_view, 2> wanted{"beat", "downbeat"};
    auto outputs = ort::run(*session_, inputs, wanted, OnnxAnalysisModels::kErrorDomain);
    if (!outputs) return outputs.error();
    for (const auto& output : *outputs)
        if (static_cast<std::int64_t>(output.size()) != kFrames)
            return makeError(OnnxAnalysisModels::kErrorDomain, ort::kWrongOutputSize);
    return BeatActivations{std::move((*outputs)[0]), std::move((*outputs)[1])};
}

}  // namespace harmolade
