#pragma once
// The song search over the audio files in the user's music folder, leaving out the library's own
// folder. The folder is walked in name order (hidden entries skipped, symlinked folders not followed)
// and each audio file's tags are read; the walk ends at a time limit, keeping what it found.

#include <chrono>
#include <filesystem>
#include <memory>

#include "shared/finding/AudioTagCache.h"
#include "shared/finding/SearchClock.h"
#include "shared/finding/SongSearchProvider.h"

namespace harmolade {

class SpotlightAudioSearch final : public SongSearchProvider {
public:
    // The most hits of one search.
    static constexpr int limit = 25;
    // Shorter files are no songs.
    static constexpr double shortestDuration = 30.0;
    // When the walk stops.
    static constexpr std::chrono::milliseconds defaultTimeLimit{3000};

    struct Setup {
        std::filesystem::path musicFolder;  // empty: the user's music folder
        QString homeFolder;                 // empty: the user's home folder
        std::chrono::milliseconds timeLimit = defaultTimeLimit;
        std::shared_ptr<const SearchClock> clock;  // null: the system's monotonic clock
        std::shared_ptr<AudioTagCache> tags;       // null: a cache of this provider's own
    };

    // `excluding`: the library's root folder, never entered.
    explicit SpotlightAudioSearch(std::filesystem::path excluding);
    SpotlightAudioSearch(std::filesystem::path excluding, Setup setup);

    QString id() const override;      // "files"
    QString name() const override;    // "Files on this computer"
    QString symbol() const override;  // "folder"

    // Walks on the calling thread (a pool thread) until the time limit, the 25th hit or a stop. A
    // file is a hit when each word, accents and case aside, occurs in its file name, title, artist or
    // album, and it lasts at least 30 seconds. Never fails.
    QFuture<SearchAnswer> find(const QString& text, std::stop_token stop) const override;

    const std::filesystem::path& musicFolder() const { return setup_.musicFolder; }

private:
    class Walk;

    // The folder as the user reads it: the home folder written "~".
    QString shownFolder(QString folder) const;

    std::filesystem::path excluding_;
    Setup setup_;
};

}  // namespace harmolade
