#pragma once
// The song search over the songs already in the library, so that the user sees a song is there
// before adding it again.

#include <vector>

#include "shared/Song.h"
#include "shared/finding/SongSearchProvider.h"

namespace harmolade {

class HarmoladeLibrarySearch final : public SongSearchProvider {
public:
    // The library's songs as they are now; a song added later is found by the next provider.
    explicit HarmoladeLibrarySearch(std::vector<Song> songs);

    QString id() const override;      // "library"
    QString name() const override;    // "Already in Harmolade"
    QString symbol() const override;  // "guitars"

    // Every song whose title, artist and album hold every word, in the list's order, without limit.
    // Never fails.
    QFuture<SearchAnswer> find(const QString& text, std::stop_token stop) const override;

    // The hit of one song: "library/<SONG-UUID>", its own title, artist, album and artwork.
    static FoundSong hit(const Song& song);

private:
    std::vector<Song> songs_;
};

}  // namespace harmolade
