#pragma once
// Programming errors (wrong sizes, impossible arguments) stop the program with a message,
// in release builds too: carrying on would only turn them into wrong results later.

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace harmolade {

[[noreturn]] inline void preconditionFailed(const char* message, const std::source_location& where) {
    std::fprintf(stderr, "%s:%u: precondition failed: %s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), message);
    std::fflush(stderr);
    std::abort();
}

inline void precondition(bool holds, const char* message,
                         const std::source_location& where = std::source_location::current()) {
    if (!holds) preconditionFailed(message, where);
}

}  // namespace harmolade
