#pragma once
// Pitch-class arithmetic and the accidental signs that chord names use.

#include <string_view>

namespace harmolade::pitch {

inline constexpr std::string_view kSharpSign = "\u266F";  // ♯
inline constexpr std::string_view kFlatSign = "\u266D";   // ♭

// The remainder modulo 12 in 0–11, also for negative values.
constexpr int reduced(int value) {
    const int r = value % 12;
    return r < 0 ? r + 12 : r;
}

}  // namespace harmolade::pitch
