#pragma once
// What the beat and chord network wrappers share: where their model files are, the error for one that
// is not there, and how their sessions are made.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace harmolade {

namespace ort {
struct Session;
}

namespace OnnxAnalysisModels {

// Errors of the two analysis wrappers themselves ("missing model output" and the like), code 1.
inline constexpr const char* kErrorDomain = "OnnxAnalysisModels";
// A model file that is not among the resources: code kModelNotBundled, the model's name kept in the
// message.
inline constexpr const char* kLoadErrorDomain = "OnnxAnalysisModels.LoadError";
inline constexpr int kModelNotBundled = 1;

Error modelNotBundled(std::string_view name);
// The model name of a modelNotBundled error; nothing for any other error.
std::optional<std::string> notBundledModelName(const Error& error);

// `modelsFolder` / "<name>.onnx", or modelNotBundled(name) when there is no such file. The
// application's folder is paths::resourceFolder() / "Models".
Result<std::filesystem::path> modelURL(const std::filesystem::path& modelsFolder, std::string_view name);

// The session of model `name`, with two threads within an operator.
Result<std::unique_ptr<ort::Session>> makeSession(const std::filesystem::path& modelsFolder, std::string_view name);

}  // namespace OnnxAnalysisModels

}  // namespace harmolade
