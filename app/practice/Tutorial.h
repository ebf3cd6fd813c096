#pragma once
// The built-in tutorial songs and the guided tour that runs on one of them.
//
// The application's resource folder holds "Tutorial/<any name>/" per built-in song: song.json (the
// manifest), original.m4a, tab.gp and stems/<stem>.m4a. The first start that can read that folder
// copies each song into the library as an ordinary song folder with float CAF stems, and remembers
// it in "tutorial.songsAdded", so a song the user deletes is never brought back.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QFuture>

#include "app/shell/Settings.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "core/sync/SyncPoint.h"
#include "shared/Song.h"

namespace harmolade {

class SongLibrary;

namespace keys {
// A seeding pass walked the tutorial folder; the songs are never added again.
inline const SettingKey<bool> tutorialSongsAdded{"tutorial.songsAdded", false};
// The guided tour's progress: -1 never started, 0–6 the current step, 1000 ended. Any other value
// shows no coach marks.
inline const SettingKey<int> tutorialStep{"tutorial.step", -1};
}  // namespace keys

struct Tutorial {
    // The tour's steps in order; the raw values are what "tutorial.step" stores.
    enum class Step { play = 0, muteGuitar = 1, select = 2, slowDown = 3, tricky = 4, tracks = 5, sync = 6 };
    static constexpr int stepCount = 7;
    static constexpr std::array<Step, stepCount> allSteps = {Step::play,   Step::muteGuitar, Step::select, Step::slowDown,
                                                             Step::tricky, Step::tracks,     Step::sync};
    // "tutorial.step" before the tour ever ran, and once it ended (skipped, finished or declined).
    static constexpr int tourNotStarted = -1;
    static constexpr int tourEnded = 1000;

    // 0–6 give their step; every other value none.
    static std::optional<Step> step(int rawValue);
    static constexpr int rawValue(Step step) { return static_cast<int>(step); }
    // The case name analytics carry: "play", "muteGuitar", "select", "slowDown", "tricky", "tracks", "sync".
    static std::string_view name(Step step);

    // The tutorial song the tour runs on, and what its manifest holds.
    static const Uuid& songID();
    static constexpr std::string_view songTitle = "Swing Low";
    static constexpr std::string_view songArtist = "Harmolade Tutorial";

    // Every built-in song's id, written in upper case, starts with this.
    static constexpr std::string_view builtInIdPrefix = "7E5A1C00-0000-4000-8000-00000000000";
    static bool isBuiltIn(const Uuid& songID);

    // A built-in song's song.json. Decoding is strict: malformed JSON, a missing required key or a
    // value of the wrong type makes the whole manifest unreadable; unknown keys are ignored, and a
    // null optional value reads as absent.
    struct Manifest {
        Uuid id;
        std::string title;
        std::string artist;
        std::optional<std::string> album;
        std::optional<std::string> genre;
        std::optional<std::string> year;
        double tabOffset = 0;
        std::optional<std::vector<SyncPoint>> syncPoints;
        std::optional<std::vector<int>> visibleTracks;
        std::optional<std::string> credit;

        static Result<Manifest> decode(std::string_view json);
        // The library song it becomes: ready stems, the tab, a manual offset, looked up, added `now`.
        Song song(Date now) const;
    };

    // The folder of built-in songs among the application's resources.
    static std::filesystem::path resourceFolder();

    // Copies the built-in songs of `tutorialFolder` into the library on the first call that can list
    // it, one song at a time off the main thread, saves each, sets "tutorial.songsAdded" and reloads.
    // Later calls do nothing. Never fails; the future finishes when the pass is over. Cancelling the
    // future stops the pass before its next song and leaves the flag unset. Main thread.
    static QFuture<void> addSongs(SongLibrary& library, Settings& settings);
    static QFuture<void> addSongs(SongLibrary& library, Settings& settings, const std::filesystem::path& tutorialFolder);

    // The tutorial song among `songs`: the one with songID, else the first "Swing Low" by the
    // tutorial artist whose stems are ready, else none.
    static std::optional<Song> song(const std::vector<Song>& songs);
    static std::optional<Song> song(const SongLibrary& library);

    // Builds the song folder `destination` from the resource song folder `source`: tab.gp and
    // original.m4a copied, each stems/<name>.m4a decoded to stems/<name>.caf. The folder is built in a
    // hidden staging folder beside `destination` and renamed into place, replacing whatever stood
    // there; on any failure the staging folder is removed and nothing reaches `destination`. With a
    // `record` the folder takes its song.json before the rename, so it never stands in the library
    // without one. True when `destination` is complete. Blocking file work: run it off the main thread.
    static bool copySong(const std::filesystem::path& source, const std::filesystem::path& destination,
                         const std::optional<Song>& record = std::nullopt);

    // Decodes one audio file as stored and writes it as a float CAF stem of the same rate and channels.
    static Result<void> convertStem(const std::filesystem::path& source, const std::filesystem::path& destination);

    // Staging folders start with this; the library loader passes over them (they hold no song.json).
    static constexpr std::string_view stagingPrefix = ".tutorial-";
};

}  // namespace harmolade
