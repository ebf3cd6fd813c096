#pragma once
// The built-in tutorial songs that guide a new user through the song screen.
//
// Stand-in until the tutorial songs arrive: seeding only records that it was done.

#include <QFuture>

#include "app/shell/Settings.h"

namespace harmolade {

class SongLibrary;

namespace keys {
// The tutorial songs were copied into the library once; they are never added again.
inline const SettingKey<bool> tutorialSongsAdded{"tutorial.songsAdded", false};
}  // namespace keys

struct Tutorial {
    // Copies the tutorial songs into the library the first time and reloads it; later calls do
    // nothing. Never fails.
    static QFuture<void> addSongs(SongLibrary& library, Settings& settings);
};

}  // namespace harmolade
