#pragma once
// The analysis record of one song (analysis.json): beats, downbeats, chord segments and tuning.
// A record is never patched or migrated: one whose version is not current is computed again.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/chords/ChordSegment.h"

namespace harmolade {

struct SongAnalysis {
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    std::vector<double> beats;      // seconds from the start of the original recording, ascending
    std::vector<double> downbeats;  // the beats that begin a bar, seconds, ascending
    std::vector<ChordDecoder::Segment> chords;
    double tuning = 0;  // constant-Q bins of a third of a semitone; 0 is A = 440 Hz

    SongAnalysis() = default;
    SongAnalysis(std::vector<double> beats, std::vector<double> downbeats, std::vector<ChordDecoder::Segment> chords,
                 double tuning);

    bool isCurrent() const { return version == currentVersion; }

    bool operator==(const SongAnalysis&) const = default;
};

inline constexpr std::string_view kAnalysisFileName = "analysis.json";

// Keys "version", "beats", "downbeats", "chords", "tuning" in that order.
json::OrderedJson toJson(const SongAnalysis& analysis);
// All five keys required, other keys ignored. Throws json::JsonDecodeError naming the failing key.
SongAnalysis songAnalysisFromJson(const json::Json& object);

// Compact analysis.json text; fails when a number is not finite.
Result<std::string> encodeSongAnalysis(const SongAnalysis& analysis);
Result<SongAnalysis> decodeSongAnalysis(std::string_view text);

// Writes beside `file` and renames into place, so a reader sees the old or the new record, never a
// part; nothing is written when the record cannot be encoded.
Result<void> writeSongAnalysis(const std::filesystem::path& file, const SongAnalysis& analysis);
Result<SongAnalysis> readSongAnalysis(const std::filesystem::path& file);

}  // namespace harmolade
