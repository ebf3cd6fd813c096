#pragma once
// The error a separation ends with when its cancellation test answers true. Callers tell it from a
// failure with SeparationCancelled::matches().

#include "core/Result.h"

namespace harmolade {

struct SeparationCancelled {
    static constexpr const char* kSeparationCancelledDomain = "SeparationCancelled";

    static Error error() { return makeError(kSeparationCancelledDomain, "The separation was cancelled."); }
    static bool matches(const Error& error) { return error.domain == kSeparationCancelledDomain; }
};

}  // namespace harmolade
