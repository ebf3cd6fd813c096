#pragma once
// The built-in tutorial songs that guide a new user through the song screen.
//
// Stand-in until the tutorial songs arrive: seeding only records that it was done.

#include <string_view>

#include <QFuture>

#include "app/shell/Settings.h"
#include "core/Uuid.h"

namespace harmolade {

class SongLibrary;

namespace keys {
// The tutorial songs were copied into the library once; they are never added again.
inline const SettingKey<bool> tutorialSongsAdded{"tutorial.songsAdded", false};
// The running tour step's raw value; -1 while no tour runs, 7 once the last step is done.
inline const SettingKey<int> tutorialStep{"tutorial.step", -1};
}  // namespace keys

struct Tutorial {
    // The steps of the tour on the song screen, in order; the raw values are stored in "tutorial.step".
    enum class Step { play = 0, muteGuitar = 1, select = 2, slowDown = 3, tricky = 4, tracks = 5, sync = 6 };

    // Every built-in tutorial song's id, written in upper case, starts with this.
    static constexpr std::string_view builtInIdPrefix = "7E5A1C00-0000-4000-8000-00000000000";
    static bool isBuiltIn(const Uuid& songID);

    // Copies the tutorial songs into the library the first time and reloads it; later calls do
    // nothing. Never fails.
    static QFuture<void> addSongs(SongLibrary& library, Settings& settings);
};

}  // namespace harmolade
