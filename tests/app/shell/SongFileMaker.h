#pragma once
// Song files written for tests: the usual one of a song record, or one with any contents at all
// (hostile names, missing parts, a newer format).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade::test {

struct SongFileParts {
    std::optional<std::string> manifest;       // manifest.json; none: left out
    std::optional<std::string> record;         // song.json; none: left out
    std::map<std::string, std::string> files;  // every other entry: path inside → bytes
};

// A short stereo stem, compressed as a song file carries it (made once per process).
const std::string& compressedStem();

// manifest.json naming the song and its stems at "stems/<name>.m4a".
std::string manifestText(const Uuid& songID, const std::vector<std::string>& stems, int format = 1);
// manifest.json with the stems map given as (name, path) pairs.
std::string manifestText(const Uuid& songID, const std::map<std::string, std::string>& stems, int format = 1);

// Guitar Pro 5 bytes as far as the header test reads them.
std::string guitarProBytes(const std::string& body = "tab");

// The song's record, its recording and tab (when the record names one) and the named stems.
SongFileParts songFileOf(const Song& song, const std::vector<std::string>& stems, const std::string& recording,
                         const std::string& tab = guitarProBytes());

// Archives the parts into `file`, as the application writes song files.
void writeSongFile(const std::filesystem::path& file, const SongFileParts& parts);

// A short WAV recording that plays; each `tone` gives other bytes.
std::string playableRecording(int tone = 1, double seconds = 0.25);

}  // namespace harmolade::test
