#pragma once
// What the beat and chord network wrappers share: where their model files are, the error for one that
// is not there, and how their sessions are made.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "core/networks/ModelContract.h"

namespace harmolade {

namespace ort {
struct Session;
}

namespace OnnxAnalysisModels {

// Errors of the two analysis wrappers themselves ("missing model output" and the like), code 1; a
// file that does not meet its contract is "ill-fitting model …", code ort::kIllFittingModel.
inline constexpr const char* kErrorDomain = "OnnxAnalysisModels";
// A model file that is not among the resources: code kModelNotBundled, the model's name kept in the
// message.
inline constexpr const char* kLoadErrorDomain = "OnnxAnalysisModels.LoadError";
inline constexpr int kModelNotBundled = 1;

Error modelNotBundled(std::string_view name);
// The model name of a modelNotBundled error; nothing for any other error.
std::optional<std::string> notBundledModelName(const Error& error);
// Whether the error is a beat or chord network file that does not meet its contract.
bool isIllFittingModel(const Error& error);

// "<name>.onnx" in the first of `modelsFolders` that holds it, or modelNotBundled(name) when none does.
// The application's folders are the user's models folder, then the resources' "Models".
Result<std::filesystem::path> modelURL(std::span<const std::filesystem::path> modelsFolders, std::string_view name);

// The session of model `name`, with two threads within an operator, once the file meets `contract`.
Result<std::unique_ptr<ort::Session>> makeSession(std::span<const std::filesystem::path> modelsFolders,
                                                  std::string_view name, const ModelContract& contract);

}  // namespace OnnxAnalysisModels

}  // namespace harmolade
