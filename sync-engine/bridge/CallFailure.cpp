/*
 * Builds what a failed call reports: a status code with a buffer, handed to the caller's status by
 * reportTo. Exceptions end up here as text, and the functions that convert them are noexcept,
 * falling back to an empty buffer when making the text itself throws.
 */
#include "sync-engine/bridge/CallFailure.h"

#include <exception>
#include <optional>
#include <utility>

#include "sync-engine/ValidUtf8.h"
#include "sync-engine/bridge/Values.h"
#include "sync-engine/runtime/TaskFailure.h"

namespace harmolade::engine::bridge {

CallFailure CallFailure::declared(const SyncError& error) { return {CALL_ERROR, lower(error)}; }

CallFailure CallFailure::unexpected(std::string_view text) noexcept {
    try {
        return {CALL_UNEXPECTED_ERROR, lowerString(validUtf8(text))};
    } catch (...) {
        return {CALL_UNEXPECTED_ERROR, OwnedBuffer()};
    }
}

CallFailure CallFailure::ofCurrentException() noexcept {
    try {
        // Must run inside a catch handler, since outside one there is no current exception to
        // read.
        const std::optional<std::string> text = exceptionText(std::current_exception());
        return unexpected(text ? std::string_view(*text) : std::string_view("Unknown panic!"));
    } catch (...) {
        return {CALL_UNEXPECTED_ERROR, OwnedBuffer()};
    }
}

// Callable on an rvalue because it spends the failure: errorBuf gives up its buffer to the status.
void CallFailure::reportTo(BridgeCallStatus* status) && noexcept {
    status->code = code;
    status->errorBuf = errorBuf.release();
}

// For the name "peer" and the reason "not a device id" the text is "Failed to convert arg 'peer':"
// with the reason on the next line.
std::string argumentFailureText(std::string_view name, std::string_view reason) {
    std::string text = "Failed to convert arg '";
    text += name;
    text += "':\n";
    text += reason;
    return text;
}

ArgumentError::ArgumentError(std::string_view name, std::string_view reason)
    : std::runtime_error(argumentFailureText(name, reason)) {}

}  // namespace harmolade::engine::bridge
