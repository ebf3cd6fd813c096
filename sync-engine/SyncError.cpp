/*
 * Puts errors into words, both the operating system's and the engine's own kinds.
 */
#include "sync-engine/SyncError.h"

#include <system_error>

namespace harmolade::engine {

// For example, ENOENT gives "No such file or directory (os error 2)".
std::string osErrorText(int errorNumber) {
    return std::system_category().message(errorNumber) + " (os error " + std::to_string(errorNumber) + ")";
}

SyncError SyncError::fromOsError(int errorNumber) { return failed(osErrorText(errorNumber)); }

std::string SyncError::text() const {
    switch (kind) {
    case Kind::Failed: return message;
    case Kind::Unreachable: return "that device can't be reached";
    case Kind::NotAllowed: return "that device doesn't allow this one";
    case Kind::NotFound: return "that device doesn't have this song";
    }
    // Reached when kind holds a value outside the enumerators, since every case above returns.
    return message;
}

}  // namespace harmolade::engine
