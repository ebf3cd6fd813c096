#pragma once
// The engine's one error type, shared with the application through the bridge.

#include <string>

namespace harmolade::engine {

struct SyncError {
    enum class Kind { Failed, Unreachable, NotAllowed, NotFound };

    Kind kind = Kind::Failed;
    std::string message;  // Failed only: every failure without a case of its own

    static SyncError failed(std::string message) { return {Kind::Failed, std::move(message)}; }
    static SyncError unreachable() { return {Kind::Unreachable, {}}; }
    static SyncError notAllowed() { return {Kind::NotAllowed, {}}; }
    static SyncError notFound() { return {Kind::NotFound, {}}; }
    // An operating-system error: Failed with "<the system's description> (os error N)".
    static SyncError fromOsError(int errorNumber);

    // What the engine's own messages show for this error: a Failed error's bare message.
    std::string text() const;

    bool operator==(const SyncError&) const = default;
};

// "<the system's description of errno> (os error N)", the text every OS failure of the engine carries.
std::string osErrorText(int errorNumber);

}  // namespace harmolade::engine
