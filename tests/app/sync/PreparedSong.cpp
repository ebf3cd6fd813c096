/*
 * Writes a song's recording, tab and optional stem into its folder in the library, then saves the
 * song so that the library lists it with its files already in place.
 */
#include "tests/app/sync/PreparedSong.h"

#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/SongLibrary.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"

namespace harmolade::test {

namespace fs = std::filesystem;

Song addPreparedSong(SongLibrary& library, const std::string& title, std::optional<Uuid> id, bool stemsReady) {
    Song song;
    song.id = id.value_or(Uuid::random());
    song.title = title;
    song.artist = "The Band";
    song.audioFileName = "original.caf";
    song.tabFileName = "tab.gp5";
    song.stemsReady = stemsReady;
    song.addedAt = Date::fromUnix(1'700'000'000);
    const fs::path folder = library.root() / song.id.toString();
    fs::create_directories(folder / "stems");
    // Gives an odd seed from 1 to 1999, and the second channel takes the even one after it, so
    // channels of different remainders never share a seed: remainder 7 gives 15 and 16, remainder
    // 8 gives 17 and 18. Titles with equal remainders get the same recording.
    const auto seed = 1 + 2 * static_cast<unsigned>(std::hash<std::string>{}(title) % 1000);
    writeStem(folder / song.audioFileName, {burstsAt(3.0, {}, 44100, seed), burstsAt(3.0, {}, 44100, seed + 1)});
    writeFile(folder / "tab.gp5", guitarProBytes("first tab"));
    if (stemsReady) writeMonoStem(folder / "stems" / "vocals.caf", std::vector<float>(4410, 0.25f));
    EXPECT_TRUE(library.save(song).ok());
    return song;
}

}  // namespace harmolade::test
