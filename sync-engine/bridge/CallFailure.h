#pragma once
// What a call or a future reports in its BridgeCallStatus instead of a value, and the texts of
// arguments that cannot be read.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/OwnedBuffer.h"
#include "sync-engine/bridge/harmolade_sync.h"

namespace harmolade::engine::bridge {

// Status codes.
inline constexpr std::int8_t CALL_SUCCESS = 0;
inline constexpr std::int8_t CALL_ERROR = 1;             // the declared error, encoded
inline constexpr std::int8_t CALL_UNEXPECTED_ERROR = 2;  // a failure's text, raw UTF-8
inline constexpr std::int8_t CALL_CANCELLED = 3;         // a future completed without a result

// Poll codes given to a continuation.
inline constexpr std::int8_t POLL_READY = 0;
inline constexpr std::int8_t POLL_MAYBE_READY = 1;

struct CallFailure {
    std::int8_t code = CALL_UNEXPECTED_ERROR;
    OwnedBuffer errorBuf;

    // Code 1 with the encoded error.
    static CallFailure declared(const SyncError& error);
    // Code 2 with the text, made valid UTF-8; with an empty errorBuf if even that cannot be made.
    static CallFailure unexpected(std::string_view text) noexcept;
    // Code 2 for the exception being handled: its text (what(), or a thrown string), else "Unknown panic!".
    static CallFailure ofCurrentException() noexcept;

    // Writes the code into the status and hands errorBuf over to it.
    void reportTo(BridgeCallStatus* status) && noexcept;
};

// An argument that could not be read; what() is the whole failure text.
class ArgumentError : public std::runtime_error {
public:
    ArgumentError(std::string_view name, std::string_view reason);
};

// "Failed to convert arg '<name>':", a line feed, and the reason.
std::string argumentFailureText(std::string_view name, std::string_view reason);

}  // namespace harmolade::engine::bridge
