/*
 * Opens model files with ONNX Runtime and runs them on float data. openSession records the names
 * and signatures the file declares, openFittingSession compares those with a contract, and run
 * copies inputs into tensors and outputs back into plain vectors. The library reports failures by
 * throwing Ort::Exception; openSession and run catch it and return an Error, so callers handle one
 * kind of failure.
 */
#include "core/networks/OnnxSession.h"

#include <algorithm>
#include <cstring>

#include "core/Precondition.h"

namespace harmolade::ort {

Error runtimeError(const Ort::Exception& exception) {
    return Error{kRuntimeErrorDomain, static_cast<int>(exception.GetOrtErrorCode()), exception.what()};
}

namespace {

// The runtime hands out each name as an owning pointer to its own allocation. The temporary lasts
// until the end of the statement, long enough for emplace_back to copy the text.
std::vector<std::string> names(const Ort::Session& session, bool inputs) {
    Ort::AllocatorWithDefaultOptions allocator;
    const std::size_t count = inputs ? session.GetInputCount() : session.GetOutputCount();
    std::vector<std::string> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.emplace_back(inputs ? session.GetInputNameAllocated(i, allocator).get()
                                   : session.GetOutputNameAllocated(i, allocator).get());
    return result;
}

TensorSignature signature(const std::string& name, const Ort::TypeInfo& type) {
    TensorSignature result{name, false, {}};
    // Only a tensor has an element type and a shape to ask for. Sequences, maps and the like keep
    // isFloat false and an empty shape.
    if (type.GetONNXType() != ONNX_TYPE_TENSOR) return result;
    const auto tensor = type.GetTensorTypeAndShapeInfo();
    result.isFloat = tensor.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
    // The runtime gives -1 for a dimension the file leaves open, as the contract does.
    for (const auto dimension : tensor.GetShape()) result.shape.push_back(dimension < 0 ? kFreeDimension : dimension);
    return result;
}

// Relies on names being in the session's own order, since index i selects both the name and the
// type.
std::vector<TensorSignature> signatures(const Ort::Session& session, const std::vector<std::string>& names,
                                        bool inputs) {
    std::vector<TensorSignature> result;
    result.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        result.push_back(signature(names[i], inputs ? session.GetInputTypeInfo(i) : session.GetOutputTypeInfo(i)));
    return result;
}

}  // namespace

Result<std::unique_ptr<Session>> openSession(const std::filesystem::path& modelFile, const char* logName,
                                             int intraOpThreads) {
    try {
        Ort::Env env(ORT_LOGGING_LEVEL_WARNING, logName);
        Ort::SessionOptions options;
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        // Zero leaves the option untouched, which keeps the library's default thread count.
        if (intraOpThreads > 0) options.SetIntraOpNumThreads(intraOpThreads);
        options.AddConfigEntry("mlas.disable_kleidiai", "1");
        Ort::Session session(env, modelFile.c_str(), options);
        // The names come first because signatures takes its count and labels from them.
        auto inputNames = names(session, true);
        auto outputNames = names(session, false);
        auto inputs = signatures(session, inputNames, true);
        auto outputs = signatures(session, outputNames, false);
        // Session declares env before session, and members are destroyed in reverse order, so the
        // environment outlives the session that uses it. Keep that order when adding members.
        return std::make_unique<Session>(Session{std::move(env), std::move(session), std::move(inputNames),
                                                 std::move(outputNames), std::move(inputs), std::move(outputs)});
    } catch (const Ort::Exception& exception) {
        // Only the library's exceptions are turned into an Error; others, such as std::bad_alloc,
        // pass through to the caller.
        return runtimeError(exception);
    }
}

Result<std::unique_ptr<Session>> openFittingSession(const std::filesystem::path& modelFile, const char* logName,
                                                    int intraOpThreads, const ModelContract& contract,
                                                    std::string_view domain) {
    auto session = openSession(modelFile, logName, intraOpThreads);
    if (!session) return session.error();
    // The check needs an opened session, since the declared signatures are read from it. On a
    // misfit the session is released on return and the caller gets only the error.
    if (auto problem = modelContracts::misfit(contract, (*session)->inputs, (*session)->outputs))
        return Error{std::string(domain), kIllFittingModel,
                     "ill-fitting model " + modelFile.filename().string() + ": " + *problem};
    return session;
}

// Works in three steps: copy the inputs into tensors, run the network once for the wanted outputs
// it has, then pick the results in the order of wanted. A missing output is noticed only in the
// last step, so an error from the run itself is reported first.
Result<std::vector<std::vector<float>>> run(Session& session, std::span<const Input> inputs,
                                            std::span<const std::string_view> wanted, std::string_view domain) {
    try {
        Ort::AllocatorWithDefaultOptions allocator;
        std::vector<Ort::Value> tensors;
        std::vector<const char*> inputNames;
        std::vector<std::string> inputNameStore;
        tensors.reserve(inputs.size());
        inputNameStore.reserve(inputs.size());
        for (const auto& input : inputs) {
            // The shape's product must equal the number of values, or the copy below would not
            // match the tensor's memory: {1, 1500, 128} needs 192,000 values.
            std::int64_t count = 1;
            for (auto dimension : input.shape) count *= dimension;
            HARMOLADE_PRECONDITION(count == static_cast<std::int64_t>(input.values.size()));
            // Created through the allocator, the tensor owns its memory, so the caller's data is
            // copied in rather than referenced.
            auto tensor = Ort::Value::CreateTensor<float>(allocator, input.shape.data(), input.shape.size());
            // An empty span may have a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (!input.values.empty())
                std::memcpy(tensor.GetTensorMutableData<float>(), input.values.data(), input.values.size_bytes());
            tensors.push_back(std::move(tensor));
            inputNameStore.emplace_back(input.name);
        }
        // The runtime takes null-terminated names, which a string_view does not promise, hence the
        // stored copies. Pointers are taken once the store is complete, because a reallocation
        // would move the strings and leave them dangling.
        for (const auto& name : inputNameStore) inputNames.push_back(name.c_str());

        // Ask only for what the model has: the runtime refuses unknown output names outright, and a
        // missing output is this wrapper's error to report.
        std::vector<std::string> requested;
        for (auto name : wanted)
            if (std::find(session.outputNames.begin(), session.outputNames.end(), name) != session.outputNames.end())
                requested.emplace_back(name);
        std::vector<const char*> requestedNames;
        for (const auto& name : requested) requestedNames.push_back(name.c_str());

        auto outputs = session.session.Run(Ort::RunOptions{nullptr}, inputNames.data(), tensors.data(), tensors.size(),
                                           requestedNames.data(), requestedNames.size());

        std::vector<std::vector<float>> result;
        result.reserve(wanted.size());
        for (auto name : wanted) {
            const auto found = std::find(requested.begin(), requested.end(), name);
            if (found == requested.end()) return makeError(std::string(domain), kMissingOutput);
            // The runtime returns values in the order of requestedNames, so the position in
            // requested is also the index of the output.
            const Ort::Value& output = outputs[static_cast<std::size_t>(found - requested.begin())];
            if (!output || !output.IsTensor() ||
                output.GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                return makeError(std::string(domain), "model output is not a float tensor");
            const std::size_t count = output.GetTensorTypeAndShapeInfo().GetElementCount();
            const float* data = output.GetTensorData<float>();
            // Copies the values out, because the tensor's memory is released with outputs when the
            // function returns.
            result.emplace_back(data, data + count);
        }
        return result;
    } catch (const Ort::Exception& exception) {
        return runtimeError(exception);
    }
}

}  // namespace harmolade::ort
