/*
 * Runs single names through the file name check, then puts good and bad names into one song's
 * three file name fields to see that the whole-song check covers each of them.
 */
#include <gtest/gtest.h>

#include "shared/Song.h"
#include "shared/SongFileNames.h"

using namespace harmolade;

TEST(SongFileNames, OnlyNamesOfFilesDirectlyInTheFolderAreSafe) {
    // The name with a null inside is built with its length, 7, since otherwise the string would
    // end at "tab".
    const std::pair<std::string, bool> cases[] = {
        {"original.mp3", true},
        {"tab.before-fixes.gpx", true},
        {"original.", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../song.json", false},
        {"a/b.gp", false},
        {"/etc/passwd", false},
        {"a\\b.gp", false},
        {".hidden.gp", false},
        {"tab..gp", false},
        {"song.json", false},
        {"analysis.json", false},
        {"words.json", false},
        {"stems", false},
        {"stems.partial", false},
        {"manifest.json", false},
        {std::string("tab\0.gp", 7), false},
        {"tab\n.gp", false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeSongFileName(name), safe) << name;
}

TEST(SongFileNames, EmptyRecordingNameIsAVideoSong) {
    Song song;
    EXPECT_TRUE(hasSafeFileNames(song));
    song.audioFileName = "../x";
    EXPECT_FALSE(hasSafeFileNames(song));
    // Each bad name is replaced before the next goes in, so only one field can cause each refusal.
    song.audioFileName = "original.mp3";
    song.tabFileName = "";
    EXPECT_FALSE(hasSafeFileNames(song));
    song.tabFileName = "tab.gp";
    song.originalTabFileName = "stems";
    EXPECT_FALSE(hasSafeFileNames(song));
    song.originalTabFileName = "tab.before-fixes.gp";
    EXPECT_TRUE(hasSafeFileNames(song));
}
