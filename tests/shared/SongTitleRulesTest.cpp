/*
 * Runs tables of titles through the two rules that tidy a song's name: one returns a title without
 * its trailing video and audio tags, the other moves an artist out of the title, changing the song
 * in place. The second also depends on which fields count as edited, so its rows set up a whole
 * song.
 */
#include <gtest/gtest.h>

#include "shared/Song.h"

using namespace harmolade;

TEST(SongTitleRules, CleanedTitle) {
    // Tags come off the end repeatedly: "Song (Lyric Video) [4K]" loses both. A title that is
    // nothing but a tag or blanks stays as it is, and HD counts only as a whole word, so "(HDR
    // version)" stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Song Title (Official Music Video)", "Song Title"},
        {"Song Title [HD]", "Song Title"},
        {"Song Title, Official Audio", "Song Title"},
        {"Shadows (Remastered 2011)", "Shadows"},
        {"HD Radio", "HD Radio"},
        {"Official", "Official"},
        {"(Official Video)", "(Official Video)"},
        {"Live at Home (HD version)", "Live at Home"},
        {"Live at Home (HDR version)", "Live at Home (HDR version)"},
        {"Song (Lyric Video) [4K]", "Song"},
        {"  Song\t(audio) ", "Song"},
        {"\u00a0Song\u2003", "Song"},
        {"Song, Part 2", "Song, Part 2"},
        {"Song (feat. Someone)", "Song (feat. Someone)"},
        {"Song (Visualizer), lyrics", "Song"},
        {"   ", "   "},
        {"Song\n", "Song\n"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Song::cleanedTitle(input), expected) << input;
}

TEST(SongTitleRules, SplitArtistFromTitle) {
    struct Case {
        const char* name;
        std::optional<std::string> artist;
        std::set<std::string> edited;
        const char* title;
        bool changed;
        const char* newTitle;
        std::optional<std::string> newArtist;
    };
    // A title that starts with the song's own artist is split even when the title was edited;
    // otherwise an edited title blocks the split. An edited artist keeps its value, yet the title
    // is still shortened.
    const Case cases[] = {
        {"artist prefix, case ignored", "Band", {}, "band - Song", true, "Song", "Band"},
        {"artist prefix ignores edited title", "Band", {"title"}, "Band - Song", true, "Song", "Band"},
        {"no artist: split at the first dash", std::nullopt, {}, "Band - Song - Live", true, "Song - Live", "Band"},
        {"edited title: nothing changes", std::nullopt, {"title"}, "Band - Song - Live", false, "Band - Song - Live",
         std::nullopt},
        {"edited artist is kept", "Other", {"artist"}, "Band - Song", true, "Song", "Other"},
        {"unedited artist is replaced", "Other", {}, "Band - Song", true, "Song", "Band"},
        {"edited artist but none set", std::nullopt, {"artist"}, "Band - Song", true, "Song", "Band"},
        {"no separator", std::nullopt, {}, "Band-Song", false, "Band-Song", std::nullopt},
        {"parts are trimmed", std::nullopt, {}, "\tBand  -  Song ", true, "Song", "Band"},
        {"Unicode spaces are trimmed", std::nullopt, {}, "\u00a0Band - Song\u2003", true, "Song", "Band"},
        {"line breaks stay", std::nullopt, {}, "Band\n - Song\n", true, "Song\n", "Band\n"},
        {"multi-byte artist prefix", "Björk", {}, "BJÖRK - Jóga", true, "Jóga", "Björk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        song.title = c.title;
        song.artist = c.artist;
        // Rows without edited fields leave the member as a new song has it.
        if (!c.edited.empty()) song.editedFields = c.edited;
        // The call comes first because it rewrites the fields compared below; rows expecting false
        // also prove that both stayed unchanged.
        EXPECT_EQ(song.splitArtistFromTitle(), c.changed);
        EXPECT_EQ(song.title, c.newTitle);
        EXPECT_EQ(song.artist, c.newArtist);
    }
}
