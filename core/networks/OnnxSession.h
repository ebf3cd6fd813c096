#pragma once
// What the three network wrappers share, and the only header that sees ONNX Runtime: a session with
// its environment, made with the options every network uses, and a run that binds float inputs by
// name and copies the wanted outputs out. Errors of the library come back as Errors of domain
// "onnxruntime" with its error code and text unchanged.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "core/Result.h"
#include "core/networks/ModelContract.h"

namespace harmolade::ort {

inline constexpr const char* kRuntimeErrorDomain = "onnxruntime";

Error runtimeError(const Ort::Exception& exception);

struct Session {
    Ort::Env env;
    Ort::Session session;
    std::vector<std::string> inputNames;   // as the model file lists them
    std::vector<std::string> outputNames;
    std::vector<TensorSignature> inputs;   // names, types and shapes as the file declares them
    std::vector<TensorSignature> outputs;
};

// Environment at logging level warning; all graph optimisations; "mlas.disable_kleidiai" = "1";
// `intraOpThreads` threads within an operator, or the library's default for 0.
Result<std::unique_ptr<Session>> openSession(const std::filesystem::path& modelFile, const char* logName,
                                             int intraOpThreads);

// The session of `modelFile` (see openSession) once it meets `contract`; a file that does not is
// "ill-fitting model <file name>: <what did not fit>", code kIllFittingModel of `domain`.
Result<std::unique_ptr<Session>> openFittingSession(const std::filesystem::path& modelFile, const char* logName,
                                                    int intraOpThreads, const ModelContract& contract,
                                                    std::string_view domain);

inline constexpr int kIllFittingModel = 2;

struct Input {
    std::string_view name;
    std::span<const float> values;  // copied into the tensor
    std::vector<std::int64_t> shape;
};

// Runs the session on the inputs, requesting every wanted output the model has at once, and returns
// the wanted outputs in the order asked. A wanted output the run does not give is "missing model
// output", one that is not a float tensor "model output is not a float tensor", both of `domain`.
Result<std::vector<std::vector<float>>> run(Session& session, std::span<const Input> inputs,
                                            std::span<const std::string_view> wanted, std::string_view domain);

inline constexpr const char* kMissingOutput = "missing model output";
inline constexpr const char* kWrongOutputSize = "model output of the wrong size";

}  // namespace harmolade::ort
