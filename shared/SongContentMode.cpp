#include "shared/SongContentMode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace harmolade {

std::string_view toString(SongContentMode mode) {
    switch (mode) {
    case SongContentMode::tab: return "tab";
    case SongContentMode::chords: return "chords";
    case SongContentMode::words: return "words";
    }
    return "tab";
}

std::optional<SongContentMode> songContentModeFromString(std::string_view text) {
    if (text == "tab") return SongContentMode::tab;
    if (text == "chords") return SongContentMode::chords;
    if (text == "words") return SongContentMode::words;
    return std::nullopt;
}

double textScale(double scale, int steps) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < textScaleSteps.size(); ++i)
        if (std::fabs(textScaleSteps[i] - scale) < std::fabs(textScaleSteps[nearest] - scale)) nearest = i;
    const long long last = static_cast<long long>(textScaleSteps.size()) - 1;
    const long long target = std::clamp(static_cast<long long>(nearest) + steps, 0LL, last);
    return textScaleSteps[static_cast<std::size_t>(target)];
}

std::string percentText(double scale) {
    // Rounded as a double and printed without a conversion to an integer type, so no scale (a
    // settings file can hold any number) overflows; adding 0 turns −0 into 0.
    const double percent = std::round(scale * 100) + 0.0;
    char text[400];
    std::snprintf(text, sizeof text, "%.0f%%", percent);
    return text;
}

}  // namespace harmolade
