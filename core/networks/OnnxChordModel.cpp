/*
 * Runs the chord network on any number of frames and returns the values of its six heads. create
 * opens a session that meets the chord contract, and run feeds it the frames, then checks each
 * head's size against the class table before moving the heads out. The two tables below and the
 * result's members go together by position, so their order has to change together.
 */
#include "core/networks/OnnxChordModel.h"

#include <array>

#include "core/Precondition.h"
#include "core/networks/OnnxAnalysisModels.h"
#include "core/networks/OnnxSession.h"

namespace harmolade {

namespace {
constexpr std::int64_t kBins = 252;
constexpr std::array<std::string_view, 6> kHeads{"triad", "bass", "seventh", "ninth", "eleventh", "thirteenth"};
// Values per frame of the head at the same index in kHeads: 73 for "triad", 13 for "bass".
constexpr std::array<std::int64_t, 6> kClasses{73, 13, 4, 4, 3, 3};
}  // namespace

OnnxChordModel::OnnxChordModel(std::unique_ptr<ort::Session> session) : session_(std::move(session)) {}

OnnxChordModel::~OnnxChordModel() = default;

Result<std::unique_ptr<OnnxChordModel>> OnnxChordModel::create(std::span<const std::filesystem::path> modelsFolders) {
    auto session = OnnxAnalysisModels::makeSession(modelsFolders, kModelName, modelContracts::chord());
    if (!session) return session.error();
    return std::unique_ptr<OnnxChordModel>(new OnnxChordModel(std::move(*session)));
}

Result<ChordProbabilities> OnnxChordModel::run(std::span<const float> cqt, int frames) {
    // kBins is 64 bits wide, so the product is computed in 64 bits although frames is an int.
    HARMOLADE_PRECONDITION(frames >= 0 && static_cast<std::int64_t>(cqt.size()) == frames * kBins);
    if (frames == 0) return ChordProbabilities{};
    const std::array inputs{ort::Input{"cqt", cqt, {1, frames, kBins}}};
    auto outputs = ort::run(*session_, inputs, kHeads, OnnxAnalysisModels::kErrorDomain);
    if (!outputs) return outputs.error();
    // For 100 frames "triad" must hold 7,300 values and "bass" 1,300. A head of another size would
    // be misread by code that indexes it by frame and class.
    for (std::size_t head = 0; head < kHeads.size(); ++head)
        if (static_cast<std::int64_t>((*outputs)[head].size()) != frames * kClasses[head])
            return makeError(OnnxAnalysisModels::kErrorDomain, ort::kWrongOutputSize);
    auto& heads = *outputs;
    // The members are filled by position, which relies on ort::run keeping the order of kHeads.
    return ChordProbabilities{frames,
                              std::move(heads[0]),
                              std::move(heads[1]),
                              std::move(heads[2]),
                              std::move(heads[3]),
                              std::move(heads[4]),
                              std::move(heads[5])};
}

}  // namespace harmolade
