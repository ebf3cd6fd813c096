/*
 * Works out the record an existing song gets when a song file is installed over it, starting from
 * a copy of that song so that fields not touched here stay as they were. It only computes a value:
 * moving files and saving the record are left to the caller.
 */
#include "app/shell/SongFileMerge.h"

#include <QString>

namespace harmolade {

namespace {

// The incoming text with white space and line breaks trimmed, unless that leaves nothing.
std::optional<std::string> trimmedText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = QString::fromStdString(*text).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed.toStdString();
}

// An absent or blank incoming text never clears what is kept: "  Band " becomes "Band", while " "
// leaves the old artist.
void takeDescription(std::optional<std::string>& kept, const std::optional<std::string>& incoming,
                     const Song& existing, const char* field) {
    if (existing.hasEdited(field)) return;
    if (auto text = trimmedText(incoming)) kept = std::move(text);
}

}  // namespace

Song mergedWithSongFile(const Song& existing, const Song& incoming, bool tabChanged, bool recordingChanged) {
    Song merged = existing;
    merged.audioFileName = incoming.audioFileName;
    merged.stemsReady = true;
    if (recordingChanged) merged.forgetWorkOnTheRecording();
    if (incoming.youtubeID) merged.youtubeID = incoming.youtubeID;
    // The title is no optional, so takeDescription cannot take it; the same rule applies.
    if (!existing.hasEdited("title")) {
        if (auto title = trimmedText(incoming.title)) merged.title = *title;
    }
    takeDescription(merged.artist, incoming.artist, existing, "artist");
    takeDescription(merged.album, incoming.album, existing, "album");
    takeDescription(merged.genre, incoming.genre, existing, "genre");
    if (incoming.year) merged.year = incoming.year;
    if (incoming.artworkURL) merged.artworkURL = incoming.artworkURL;

    if (!tabChanged) return merged;
    merged.tabFileName = incoming.tabFileName;
    // The kept original belongs to the replaced tab; still named, an undo of fixes would bring
    // that one back.
    merged.originalTabFileName.reset();
    // Both counts must be known: 120 and 120 keep the alignment, 120 and 121 or 120 and none clear
    // it.
    const bool sameBars = existing.barCount && incoming.barCount && *existing.barCount == *incoming.barCount;
    if (!sameBars) {
        // Another tab: bars, times and practice marks of the old one mean nothing in it.
        merged.visibleTracks.reset();
        merged.offsetSource.reset();
        merged.syncPoints.reset();
        merged.trickySections.reset();
        merged.playedBars.reset();
        merged.barCount.reset();
        merged.learnedAt.reset();
        merged.gotItAskedAt.reset();
        merged.tabOffset = 0;
    }
    return merged;
}

}  // namespace harmolade
