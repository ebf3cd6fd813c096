#include "core/networks/OnnxAnalysisModels.h"

#include <system_error>

#include "core/networks/OnnxSession.h"

namespace harmolade::OnnxAnalysisModels {

namespace {
constexpr std::string_view kNotBundledPrefix = "model not bundled: ";
}

Error modelNotBundled(std::string_view name) {
    return makeError(kLoadErrorDomain, std::string(kNotBundledPrefix) + std::string(name), kModelNotBundled);
}

std::optional<std::string> notBundledModelName(const Error& error) {
    if (error.domain != kLoadErrorDomain || error.code != kModelNotBundled ||
        !error.message.starts_with(kNotBundledPrefix))
        return std::nullopt;
    return error.message.substr(kNotBundledPrefix.size());
}

Result<std::filesystem::path> modelURL(const std::filesystem::path& modelsFolder, std::string_view name) {
    auto file = modelsFolder / (std::string(name) + ".onnx");
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return modelNotBundled(name);
    return file;
}

Result<std::unique_ptr<ort::Session>> makeSession(const std::filesystem::path& modelsFolder, std::string_view name) {
    auto file = modelURL(modelsFolder, name);
    if (!file) return file.error();
    return ort::openSession(*file, std::string(name).c_str(), 2);
}

}  // namespace harmolade::OnnxAnalysisModels
