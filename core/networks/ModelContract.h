#pragma once
// What each network file must look like for the wrappers to run it: its inputs and outputs with their
// names, element type and shapes. A session checks the file against its contract when it opens, so a
// file that was exported for another purpose is refused with what did not fit, before any audio is
// read. The same contracts are the table in the README.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/separation/HTDemucsConfiguration.h"

namespace harmolade {

// A dimension the wrapper chooses per run (the chord network's frame count).
inline constexpr std::int64_t kFreeDimension = -1;

struct TensorContract {
    std::string name;                 // empty: any name, the tensor is bound by its position
    std::vector<std::int64_t> shape;  // kFreeDimension where any length fits
};

struct ModelContract {
    std::string file;  // "beat_this.onnx"
    std::vector<TensorContract> inputs;
    std::vector<TensorContract> outputs;  // further outputs of the file are ignored
};

// What a model file declares about one of its tensors. A dimension the file leaves open (symbolic or
// unknown) is kFreeDimension and fits every length; the run's size checks catch what it then gives.
struct TensorSignature {
    std::string name;
    bool isFloat = false;  // 32-bit float
    std::vector<std::int64_t> shape;
};

namespace modelContracts {

const ModelContract& beat();   // "beat_this.onnx"
const ModelContract& chord();  // "chordnet.onnx"
// "htdemucs_6s.onnx" for the six-source preset, "htdemucs.onnx" for any other.
ModelContract separation(const HTDemucsConfiguration& configuration);
// The four files the application looks up, in the order the README lists them.
std::vector<ModelContract> all();

// What of `contract` the file's inputs and outputs do not meet, as a short clause ("input \"spect\"
// has shape [1, 1500, 64], not [1, 1500, 128]"), or nothing when the file fits. Every input of the
// file must be one the contract feeds.
std::optional<std::string> misfit(const ModelContract& contract, const std::vector<TensorSignature>& inputs,
                                  const std::vector<TensorSignature>& outputs);

// "[1, frames, 252]": kFreeDimension written as `freeName`.
std::string shapeText(const std::vector<std::int64_t>& shape, const std::string& freeName = "frames");

}  // namespace modelContracts

}  // namespace harmolade
