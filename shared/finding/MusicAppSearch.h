#pragma once
// The song search over the user's music library. The library is read once per run (MusicLibraryLoad,
// which the application owns); each search waits a bounded time for that read, then filters it.

#include <chrono>
#include <memory>
#include <vector>

#include "shared/finding/MusicLibraryLoad.h"
#include "shared/finding/SongSearchProvider.h"

namespace harmolade {

class MusicAppSearch final : public SongSearchProvider {
public:
    // Why the library cannot be searched.
    enum class Access {
        waiting,  // its read has not finished within the wait; a later search may find it done
        denied,   // it cannot be read, for the rest of the run
    };
    static QString description(Access access);

    // The most hits of one search.
    static constexpr int limit = 25;
    // The longest a search waits for the library's read.
    static constexpr std::chrono::milliseconds defaultWait{2000};

    static QString protectedReason();   // the reason of a copy-protected song
    static QString notDownloadedReason();  // the reason of a song without a file here

    explicit MusicAppSearch(std::shared_ptr<MusicLibraryLoad> load, std::chrono::milliseconds wait = defaultWait);

    QString id() const override;      // "music"
    QString name() const override;    // "Music library"
    QString symbol() const override;  // "music.note"

    // Waits for the library's read (blocking this pool thread, at most the wait), then takes the song
    // items whose title, artist and album hold every word, in the library's order, the first 25.
    // Fails with the waiting or denied description.
    QFuture<SearchAnswer> find(const QString& text, std::stop_token stop) const override;

    // The read's result when it comes within `wait`, else nothing.
    MusicLibraryLoad::Contents loadedWithin(std::chrono::milliseconds wait, std::stop_token stop = {}) const;

    // The matching items, at most `limit`.
    static std::vector<FoundSong> matches(const std::vector<MusicItem>& songs, const QString& text);
    // The hit of one item: "music/<persistent id>"; a file when it is unprotected and its file exists,
    // else unavailable with the reason; the upper-case extension of its location as detail.
    static FoundSong hit(const MusicItem& item);

private:
    std::shared_ptr<MusicLibraryLoad> load_;
    std::chrono::milliseconds wait_;
};

}  // namespace harmolade
