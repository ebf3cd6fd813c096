// Fuzz target: a shared chord or word edit as the server's list of them carries it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/edits/SharedEdit.h"
#include "tests/fuzz/RoundTrip.h"

namespace {

using namespace harmolade;

Result<SharedEdit> decodeEdit(std::string_view text) {
    try {
        return sharedEditFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& failure) {
        return makeError("SharedEdit", failure.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::checkRoundTrip(fuzz::textOf(data, size), decodeEdit,
                         [](const SharedEdit& edit) { return json::encodeJson(toJson(edit)); });
    return 0;
}
