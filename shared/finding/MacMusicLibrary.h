#pragma once
// The user's music library, read for purposes other than search: whether it can be read at all, and the
// songs the user has listened to or rated, most played first. Both calls block while the library is
// read, so callers run them off the main thread; an implementation may be called from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "shared/finding/MusicLibrarySource.h"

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

// The music player's library, opened anew on every call.
class DesktopMusicLibrary final : public MacMusicLibrary {
public:
    explicit DesktopMusicLibrary(std::shared_ptr<const MusicLibrarySource> source);

    // True when there is a library and it reads whole.
    bool isReadable() override;
    std::vector<Played> played() override;

    // The songs among `songs` that were played, rated or have a last-played time, most played first
    // (a stable order); those without a title or an artist's name are left out. Owned means it has a
    // location and is not copy-protected; whether the file is still there is not asked.
    static std::vector<Played> played(const std::vector<MusicItem>& songs);

private:
    std::shared_ptr<const MusicLibrarySource> source_;
};

// Never readable, nothing played: where there is no library to read.
class UnreadableMusicLibrary final : public MacMusicLibrary {
public:
    bool isReadable() override { return false; }
    std::vector<Played> played() override { return {}; }
};

}  // namespace harmolade
