#pragma once
// The user's music library, read for purposes other than search: whether it can be read at all, and the
// songs the user has listened to or rated, most played first. Both calls block while the library is
// read, so callers run them off the main thread; an implementation may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"

namespace harmolade {

class MacMusicLibrary {
public:
    // One listened or rated song.
    struct Played {
        std::string artist;  // never empty
        std::string title;   // never empty
        std::int64_t plays = 0;
        std::optional<Date> lastPlayed;
        bool owned = false;  // a local file that is not copy-protected

        bool operator==(const Played&) const = default;
    };

    virtual ~MacMusicLibrary() = default;

    // Whether the library opens; asking may make the desktop ask the user for access.
    virtual bool isReadable() = 0;
    // The played songs, most played first (equal counts in the library's order); empty when the
    // library cannot be opened.
    virtual std::vector<Played> played() = 0;
};

// Until a reader of the desktop's music library exists: never readable, nothing played.
class UnreadableMusicLibrary final : public MacMusicLibrary {
public:
    bool isReadable() override { return false; }
    std::vector<Played> played() override { return {}; }
};

}  // namespace harmolade
