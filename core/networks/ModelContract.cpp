/*
 * Builds the contracts for the network files and compares a file's declared tensors with them. A
 * check goes through the wanted inputs, then surplus inputs, then the outputs, and stops at the
 * first problem, which it returns as a clause for a message. Tensors are found by name, or by
 * position where the contract leaves the name empty, as the separation contracts do throughout.
 */
#include "core/networks/ModelContract.h"

#include <algorithm>
#include <array>

namespace harmolade::modelContracts {

namespace {

constexpr std::int64_t kBeatFrames = 1500;
constexpr std::int64_t kMelBands = 128;
constexpr std::int64_t kChordBins = 252;

// Positions count from 0, so 1 is "second"; from 4 on the word is "next".
const char* ordinal(std::size_t position) {
    constexpr std::array<const char*, 4> words{"first", "second", "third", "fourth"};
    return position < words.size() ? words[position] : "next";
}

// "input \"spect\"", or "second input \"spectrogram\"" for one bound by position.
std::string label(const char* kind, const TensorContract& wanted, std::size_t position, const std::string& actual) {
    if (!wanted.name.empty()) return std::string(kind) + " \"" + wanted.name + "\"";
    return std::string(ordinal(position)) + " " + kind + " \"" + actual + "\"";
}

// An open dimension on either side fits anything, but the number of dimensions must agree: [1, -1,
// 252] fits [1, 600, 252] and not [600, 252].
bool shapeFits(const std::vector<std::int64_t>& wanted, const std::vector<std::int64_t>& actual) {
    if (wanted.size() != actual.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != kFreeDimension && actual[i] != kFreeDimension && wanted[i] != actual[i]) return false;
    return true;
}

std::string plural(std::size_t count, const char* kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? "" : "s");
}

// Finds each tensor of `wanted` among `actual` and checks its type and shape.
std::optional<std::string> tensorsMisfit(const char* kind, const std::vector<TensorContract>& wanted,
                                         const std::vector<TensorSignature>& actual) {
    const bool byPosition = std::any_of(wanted.begin(), wanted.end(), [](const auto& t) { return t.name.empty(); });
    // Keeps the indexing by position below within bounds. Only too few tensors fail here; surplus
    // inputs are left to misfit, and surplus outputs are accepted.
    if (byPosition && actual.size() < wanted.size())
        return "it has " + plural(actual.size(), kind) + ", not " + std::to_string(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const TensorSignature* found = nullptr;
        if (wanted[i].name.empty()) {
            found = &actual[i];
        } else {
            // The search by name makes the order of tensors in the file irrelevant.
            const auto named = std::find_if(actual.begin(), actual.end(),
                                            [&](const TensorSignature& t) { return t.name == wanted[i].name; });
            if (named == actual.end()) return std::string("it has no ") + kind + " \"" + wanted[i].name + "\"";
            found = &*named;
        }
        const std::string what = label(kind, wanted[i], i, found->name);
        // The type comes before the shape, so a tensor wrong in both is reported for its type.
        if (!found->isFloat) return what + " is not 32-bit float";
        // Open dimensions print as "?" for the file and "frames" for the contract, as in "has
        // shape [1, ?, 128], not [1, frames, 252]".
        if (!shapeFits(wanted[i].shape, found->shape))
            return what + " has shape " + shapeText(found->shape, "?") + ", not " + shapeText(wanted[i].shape);
    }
    return std::nullopt;
}

}  // namespace

const ModelContract& beat() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; separation depends on its argument and returns a value instead.
    static const ModelContract contract{
        "beat_this.onnx",
        {{"spect", {1, kBeatFrames, kMelBands}}},
        {{"beat", {1, kBeatFrames}}, {"downbeat", {1, kBeatFrames}}},
    };
    return contract;
}

const ModelContract& chord() {
    static const ModelContract contract{
        "chordnet.onnx",
        {{"cqt", {1, kFreeDimension, kChordBins}}},
        {{"triad", {1, kFreeDimension, 73}},
         {"bass", {1, kFreeDimension, 13}},
         {"seventh", {1, kFreeDimension, 4}},
         {"ninth", {1, kFreeDimension, 4}},
         {"eleventh", {1, kFreeDimension, 3}},
         {"thirteenth", {1, kFreeDimension, 3}}},
    };
    return contract;
}

// The order of the tensors matters, as nothing else identifies them: the one measured in segment
// samples comes first among the inputs but last among the outputs. Only the outputs have a
// dimension for the sources.
ModelContract separation(const HTDemucsConfiguration& configuration) {
    const std::int64_t channels = configuration.channels;
    const auto sources = static_cast<std::int64_t>(configuration.sources.size());
    const std::int64_t bins = configuration.bins();
    const std::int64_t frames = configuration.frames();
    const std::int64_t segment = configuration.segment;
    // Bound by position: exported files name these tensors as their exporter pleased.
    return ModelContract{
        configuration == HTDemucsConfiguration::sixStems() ? "htdemucs_6s.onnx" : "htdemucs.onnx",
        {{"", {1, channels, segment}}, {"", {1, 2 * channels, bins, frames}}},
        {{"", {1, sources, 2 * channels, bins, frames}}, {"", {1, sources, channels, segment}}},
    };
}

std::vector<ModelContract> all() {
    return {separation(HTDemucsConfiguration::sixStems()), separation(HTDemucsConfiguration::fourStems()), beat(),
            chord()};
}

std::optional<std::string> misfit(const ModelContract& contract, const std::vector<TensorSignature>& inputs,
                                  const std::vector<TensorSignature>& outputs) {
    // Runs first, so a missing input is reported ahead of a surplus one, and the count test below
    // can only meet too many.
    if (auto problem = tensorsMisfit("input", contract.inputs, inputs)) return problem;
    // Every input of the file needs a value: one the contract does not feed would fail every run.
    const bool byPosition =
        std::any_of(contract.inputs.begin(), contract.inputs.end(), [](const auto& t) { return t.name.empty(); });
    // A separation file with three inputs, the first two fitting, ends here with "it has 3 inputs,
    // not 2".
    if (byPosition && inputs.size() > contract.inputs.size())
        return "it has " + plural(inputs.size(), "input") + ", not " + std::to_string(contract.inputs.size());
    // For contracts bound by name: each wanted input has been found by now, so this looks the
    // other way, for a file input the contract does not name.
    for (const auto& input : inputs)
        if (!byPosition && std::none_of(contract.inputs.begin(), contract.inputs.end(),
                                        [&](const TensorContract& t) { return t.name == input.name; }))
            return "its input \"" + input.name + "\" is not one the application feeds";
    return tensorsMisfit("output", contract.outputs, outputs);
}

// A shape without dimensions gives "[]".
std::string shapeText(const std::vector<std::int64_t>& shape, const std::string& freeName) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) text += ", ";
        text += shape[i] == kFreeDimension ? freeName : std::to_string(shape[i]);
    }
    return text + "]";
}

}  // namespace harmolade::modelContracts
