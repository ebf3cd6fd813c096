/*
 * Decides whether the file names in a song record may serve as paths inside the song's folder.
 * hasSafeFileNames puts the recording, tab and original tab names through isSafeSongFileName,
 * which refuses at the first rule broken.
 */
#include "shared/SongFileNames.h"

#include <array>

#include "shared/Song.h"

namespace harmolade {

namespace {

constexpr std::array<std::string_view, 6> kRecordNames = {
    "song.json", "analysis.json", "words.json", "manifest.json", "stems", "stems.partial",
};

}  // namespace

bool isSafeSongFileName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        // Where char is signed, the bytes of a letter like "é" are negative and would count as
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    for (const auto record : kRecordNames)
        if (name == record) return false;
    return true;
}

bool hasSafeFileNames(const Song& song) {
    if (!song.audioFileName.empty() && !isSafeSongFileName(song.audioFileName)) return false;
    if (song.tabFileName && !isSafeSongFileName(*song.tabFileName)) return false;
    if (song.originalTabFileName && !isSafeSongFileName(*song.originalTabFileName)) return false;
    return true;
}

}  // namespace harmolade
