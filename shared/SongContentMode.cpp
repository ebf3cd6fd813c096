#include "shared/SongContentMode.h"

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

}  // namespace harmolade
