/*
 * Looks a network's file up by name in an ordered list of folders and opens it as a session
 * checked against a contract. makeSession chains the two steps and passes on the error of
 * whichever fails. A file found nowhere becomes an Error that carries the model's name in its
 * message, from which notBundledModelName can recover it.
 */
#include "core/networks/OnnxAnalysisModels.h"

#include <system_error>

#include "core/networks/OnnxSession.h"

namespace harmolade::OnnxAnalysisModels {

namespace {
// modelNotBundled writes this text and notBundledModelName strips it by length, so the two have to
// share it.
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

bool isIllFittingModel(const Error& error) {
    return error.domain == kErrorDomain && error.code == ort::kIllFittingModel;
}

Result<std::filesystem::path> modelURL(std::span<const std::filesystem::path> modelsFolders, std::string_view name) {
    for (const auto& folder : modelsFolders) {
        auto file = folder / (std::string(name) + ".onnx");
        // The overload with an error code does not throw on file system errors: a folder that
        // cannot be read counts as not holding the file, and the search goes on.
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) return file;
    }
    return modelNotBundled(name);
}

Result<std::unique_ptr<ort::Session>> makeSession(std::span<const std::filesystem::path> modelsFolders,
                                                  std::string_view name, const ModelContract& contract) {
    auto file = modelURL(modelsFolders, name);
    if (!file) return file.error();
    // A string_view need not end in a null character, hence the temporary string, which lives
    // until the call returns.
    return ort::openFittingSession(*file, std::string(name).c_str(), 2, contract, kErrorDomain);
}

}  // namespace harmolade::OnnxAnalysisModels
