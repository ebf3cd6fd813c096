/*
 * Turns one fresh read of the library source into a list of played songs. The instance call reads
 * and checks the state, then hands the songs to the static overload, which filters, sorts and
 * converts them. No contents are kept between calls, so two calls can see different libraries.
 */
#include "shared/finding/MacMusicLibrary.h"

#include <algorithm>

namespace harmolade {

DesktopMusicLibrary::DesktopMusicLibrary(std::shared_ptr<const MusicLibrarySource> source)
    : source_(std::move(source)) {}

bool DesktopMusicLibrary::isReadable() { return source_->read().state == MusicLibraryContents::State::opened; }

std::vector<MacMusicLibrary::Played> DesktopMusicLibrary::played() {
    const MusicLibraryContents contents = source_->read();
    if (contents.state != MusicLibraryContents::State::opened) return {};
    return played(contents.songs);
}

std::vector<MacMusicLibrary::Played> DesktopMusicLibrary::played(const std::vector<MusicItem>& songs) {
    std::vector<const MusicItem*> listened;
    // A rating or a last-played time is enough, so a record can carry 0 plays.
    for (const MusicItem& item : songs)
        if (item.playCount >= 1 || item.rating >= 1 || item.lastPlayed) listened.push_back(&item);
    // Sorts pointers into `songs`, not copies; counts of 3, 7, 3 come out as 7, 3, 3.
    std::stable_sort(listened.begin(), listened.end(),
                     [](const MusicItem* a, const MusicItem* b) { return a->playCount > b->playCount; });

    std::vector<Played> records;
    records.reserve(listened.size());
    for (const MusicItem* item : listened) {
        if (item->title.isEmpty() || !item->artist || item->artist->isEmpty()) continue;
        records.push_back(Played{item->artist->toStdString(), item->title.toStdString(), item->playCount,
                                 item->lastPlayed, item->location.has_value() && !item->isDRMProtected});
    }
    return records;
}

}  // namespace harmolade
