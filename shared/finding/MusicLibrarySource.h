#pragma once
// The user's music player's library, as the song search and the listening taste see it: its song
// items in the library's own order. The desktop's player keeps it in a file of its own
// (RhythmboxLibraryFile); tests hand in their own.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QUrl>

#include "core/Date.h"

namespace harmolade {

// One song of the music library.
struct MusicItem {
    std::uint64_t persistentID = 0;  // stable from one read to the next
    QString title;                   // may be empty
    std::optional<QString> artist;   // the artist's name
    std::optional<QString> album;    // the album's title
    std::optional<QUrl> location;    // a local file's URL; it may no longer exist
    std::int64_t totalTime = 0;      // milliseconds
    bool isDRMProtected = false;
    std::int64_t playCount = 0;
    int rating = 0;  // 0 when not rated
    std::optional<Date> lastPlayed;

    bool operator==(const MusicItem&) const = default;
};

// What one read of the library gives.
struct MusicLibraryContents {
    enum class State {
        missing,     // the user has no library: nothing to read, nothing wrong
        opened,      // read; `songs` holds its song items
        unreadable,  // there is one, but it cannot be read
    };
    State state = State::missing;
    std::vector<MusicItem> songs;

    bool operator==(const MusicLibraryContents&) const = default;
};

class MusicLibrarySource {
public:
    virtual ~MusicLibrarySource() = default;
    // Reads the whole library anew. Blocks while it reads; any thread.
    virtual MusicLibraryContents read() const = 0;
};

}  // namespace harmolade
