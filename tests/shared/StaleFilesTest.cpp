// The sweeps of leftovers: only our own names, only once nothing in them has been written for a while.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/Uuid.h"
#include "shared/StaleFiles.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

const std::string kId = Uuid::random().toString();
const std::string kOther = Uuid::random().toString();

// Sets the time of the entry and of everything under it.
void age(const fs::path& path, std::chrono::hours hours) {
    const auto then = fs::file_time_type::clock::now() - hours;
    if (fs::is_directory(path))
        for (const auto& entry : fs::recursive_directory_iterator(path)) fs::last_write_time(entry.path(), then);
    fs::last_write_time(path, then);
}

// A file, or a folder holding one file when the name ends in "/".
fs::path make(const fs::path& folder, const std::string& name) {
    if (!name.empty() && name.back() == '/') {
        const fs::path made = folder / name.substr(0, name.size() - 1);
        writeFile(made / "inside.caf", "x");
        return made;
    }
    writeFile(folder / name, "x");
    return folder / name;
}

struct Case {
    std::string name;
    bool removed;
};

// Every name made a day ago; returns the names still there after the sweep.
template <typename Sweep>
void expectSweep(const fs::path& folder, const std::vector<Case>& cases, Sweep sweep) {
    std::size_t expected = 0;
    for (const auto& c : cases) {
        age(make(folder, c.name), std::chrono::hours(25));
        expected += c.removed ? 1 : 0;
    }
    EXPECT_EQ(sweep(), expected);
    for (const auto& c : cases) {
        std::string name = c.name;
        if (!name.empty() && name.back() == '/') name.pop_back();
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / name)), !c.removed) << name;
    }
}

TEST(StaleFilesTest, SongFolderLosesOnlyOurLeftovers) {
    TemporaryFolder root;
    const fs::path song = root / kId;
    const std::string lower = Uuid::random().toString();
    std::string lowerCase = lower;
    for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    expectSweep(song,
                {
                    {".song.json.tmp-" + kOther, true},
                    {".analysis.json.tmp-" + kOther, true},
                    {".incoming-" + kOther, true},
                    {".incoming-" + Uuid::random().toString() + "/", true},  // a swapped-out stems folder
                    {"stems.partial/", true},
                    {"stems/vocals.caf.tmp-1234567890", true},
                    {"song.json", false},
                    {"original.mp3", false},
                    {"stems/vocals.caf", false},
                    {".my-notes", false},  // the user's own hidden file
                    {".song.json.tmp-" + lowerCase, false},
                    {".song.json.tmp-backup", false},
                    {".incoming-", false},
                    {"incoming-" + kOther, false},
                    {"notes.tmp-" + kOther, false},  // not hidden: not one of ours
                    {"stems/vocals.caf.tmp-12ab", false},
                },
                [&] { return stale::sweepSongsRoot(root.path(), std::chrono::hours(1)); });
}

TEST(StaleFilesTest, SongsRootLosesStagedSongsButLeavesOtherFolders) {
    TemporaryFolder root;
    expectSweep(root.path(),
                {
                    {".incoming-" + kOther + "/", true},
                    {".tutorial-" + kId + "/", true},  // a tutorial song copied half way
                    {".tutorial-x/", false},
                    {kId + "/", false},
                    {"My things/", false},
                    {".hidden/", false},
                },
                [&] { return stale::sweepSongsRoot(root.path(), std::chrono::hours(1)); });
    // A folder not named like a song is not looked into.
    make(root / "My things", ".song.json.tmp-" + kOther);
    age(root / "My things", std::chrono::hours(25));
    EXPECT_EQ(stale::sweepSongsRoot(root.path(), std::chrono::hours(1)), 0U);
}

TEST(StaleFilesTest, WorkInProgressStays) {
    TemporaryFolder root;
    const fs::path song = root / kId;
    // Fresh names of ours.
    make(song, ".song.json.tmp-" + kOther);
    make(song, ".incoming-" + kOther);
    // A separation still writing: the folder is old, a stem in it is not. The folder's own time is set
    // back after the new file freshened it, as a file growing in place leaves it.
    age(make(song, "stems.partial/"), std::chrono::hours(25));
    writeFile(song / "stems.partial" / "bass.caf", "growing");
    fs::last_write_time(song / "stems.partial", fs::file_time_type::clock::now() - std::chrono::hours(25));
    // A swapped-out folder with one new file two folders down, both folders old.
    const fs::path swapped = song / (".incoming-" + Uuid::random().toString());
    writeFile(swapped / "stems" / "vocals.caf", "new");
    fs::last_write_time(swapped / "stems", fs::file_time_type::clock::now() - std::chrono::hours(25));
    fs::last_write_time(swapped, fs::file_time_type::clock::now() - std::chrono::hours(25));
    EXPECT_EQ(stale::sweepSongsRoot(root.path(), std::chrono::hours(1)), 0U);
    EXPECT_TRUE(fs::exists(song / "stems.partial" / "inside.caf"));
    EXPECT_TRUE(fs::exists(swapped / "stems" / "vocals.caf"));
    // The crash harness sweeps at once.
    EXPECT_EQ(stale::sweepSongsRoot(root.path(), std::chrono::seconds(0)), 4U);
    EXPECT_FALSE(fs::exists(song / "stems.partial"));
}

TEST(StaleFilesTest, LinksNamedLikeOursAreNotFollowed) {
    // Old leftovers of ours in a folder outside the songs folder, reached through links with our names.
    TemporaryFolder root, outside;
    const std::vector<std::string> leftovers = {".song.json.tmp-" + kOther, "stems.partial/",
                                                "stems/vocals.caf.tmp-1234567890"};
    for (const auto& name : leftovers) age(make(outside.path(), name), std::chrono::hours(25));
    fs::create_directory_symlink(outside.path(), root / kId);  // a link named like a song folder
    const fs::path song = root / Uuid::random().toString();
    fs::create_directories(song);
    fs::create_directory_symlink(outside / "stems", song / "stems");  // a song folder's stems as a link
    const fs::path link = song / (".incoming-" + kOther);  // a link named like a leftover, itself old
    fs::create_directory_symlink(outside / "stems.partial", link);
    const timespec old[2] = {{::time(nullptr) - 25 * 3600, 0}, {::time(nullptr) - 25 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);

    const std::size_t removed = stale::sweepSongsRoot(root.path(), std::chrono::hours(1));
    EXPECT_EQ(removed, 1U) << "only the link named like a leftover";
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    for (const auto& name : {".song.json.tmp-" + kOther, std::string("stems.partial/inside.caf"),
                             std::string("stems/vocals.caf.tmp-1234567890")})
        EXPECT_TRUE(fs::exists(outside / name)) << name;
}

TEST(StaleFilesTest, PrivateTemporaryFolderLosesOurNamesOnly) {
    TemporaryFolder tmp;
    expectSweep(tmp.path(),
                {
                    {kId + ".caf", true},
                    {kOther + ".caf.tmp-987654321", true},
                    {"harmolade-" + kId + "/", true},
                    {kOther + "/", true},
                    {"SongImports/import-" + kId + "/", true},
                    {"arriving-tabs/" + kId + ".gp5", true},
                    {"arriving-tabs/" + kOther, true},
                    {"tab-downloads/" + kId + "/", true},
                    {"Outbox/.harmolade-" + kId + ".partial", true},
                    {"Outbox/Band - Song.harmolade", false},  // finished, maybe still being shared
                    {"SongImports/other/", false},
                    {"arriving-tabs/tab.gp5", false},
                    {"notes.txt", false},
                    {"import-" + kId + "/", false},
                },
                [&] { return stale::sweepPrivateTemporaryFolder(tmp.path(), std::chrono::hours(1)); });
    EXPECT_TRUE(fs::is_directory(tmp / "SongImports"));
}

TEST(StaleFilesTest, SyncInboxKeepsResumableTransfersForAWeek) {
    TemporaryFolder inbox;
    expectSweep(inbox.path(),
                {
                    {kId + ".harmolade", true},  // fetched, never installed
                    {kOther + ".harmolade.partial", false},
                    {kOther + ".harmolade.partial.hash", false},
                    {"Song.harmolade", false},
                },
                [&] { return stale::sweepSyncInbox(inbox.path(), std::chrono::hours(1)); });
    age(inbox / (kOther + ".harmolade.partial"), std::chrono::hours(24 * 8));
    age(inbox / (kOther + ".harmolade.partial.hash"), std::chrono::hours(24 * 8));
    EXPECT_EQ(stale::sweepSyncInbox(inbox.path(), std::chrono::hours(1)), 2U);
    EXPECT_TRUE(fs::exists(inbox / "Song.harmolade"));
}

TEST(StaleFilesTest, SyncOutboxLosesUnfinishedSongFiles) {
    TemporaryFolder outbox;
    expectSweep(outbox.path(),
                {
                    {kId + "-0123456789ab-none.staged", true},
                    {".harmolade-" + kOther + ".partial", true},
                    {kId + "-0123456789ab-none.harmolade", false},
                    {"x.staged", false},
                },
                [&] { return stale::sweepSyncOutbox(outbox.path(), std::chrono::hours(1)); });
}

// A song file written in a folder the user chose is removed by its record alone: exactly that file,
// never another of the same pattern, and not while it is still being written.
TEST(StaleFilesTest, UnfinishedFilesGoByTheirRecordOnly) {
    TemporaryFolder home;
    const fs::path records = home / "records";
    const fs::path chosen = home / "Music";
    const fs::path recorded = chosen / (".harmolade-" + kId + ".partial");
    const fs::path unrecorded = chosen / (".harmolade-" + kOther + ".partial");
    const fs::path finished = chosen / (".harmolade-" + Uuid::random().toString() + ".partial");
    for (const auto& file : {recorded, unrecorded, finished}) writeFile(file, "half");
    for (const auto& file : {recorded, finished}) ASSERT_TRUE(stale::noteUnfinishedFile(records, file));
    EXPECT_FALSE(stale::noteUnfinishedFile(records, chosen / "Song.harmolade")) << "only names of ours get a record";
    stale::forgetUnfinishedFile(records, finished);  // moved into place

    EXPECT_EQ(stale::sweepUnfinishedFiles(records, std::chrono::hours(1)), 0U) << "still being written";
    for (const auto& file : {recorded, unrecorded, finished}) age(file, std::chrono::hours(25));
    age(records, std::chrono::hours(25));
    EXPECT_EQ(stale::sweepUnfinishedFiles(records, std::chrono::hours(1)), 1U);
    EXPECT_FALSE(fs::exists(recorded));
    EXPECT_TRUE(fs::exists(unrecorded));
    EXPECT_TRUE(fs::exists(finished));
    EXPECT_TRUE(fs::is_empty(records));

    // A record whose file is gone, or that names a file not made under its name, is dropped alone.
    writeFile(records / kOther, (chosen / "Song.harmolade").string());
    writeFile(chosen / "Song.harmolade", "the user's");
    age(records, std::chrono::hours(25));
    EXPECT_EQ(stale::sweepUnfinishedFiles(records, std::chrono::hours(1)), 0U);
    EXPECT_TRUE(fs::exists(chosen / "Song.harmolade"));
    EXPECT_TRUE(fs::is_empty(records));
}

// The file is what is being written: one touched within the stale period stays whatever its record's
// age (the record is written once, when the file is begun, so a long write makes an old record).
TEST(StaleFilesTest, AnUnfinishedFileGoesOnlyWhenItAndItsRecordAreOld) {
    struct Ages {
        const char* name;
        bool oldRecord;
        bool oldFile;
        bool removed;
    };
    const Ages cases[] = {
        {"fresh record, fresh file", false, false, false},
        {"old record, fresh file", true, false, false},
        {"fresh record, old file", false, true, false},
        {"old record, old file", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder home;
        const fs::path records = home / "records";
        const fs::path file = home / "Music" / (".harmolade-" + Uuid::random().toString() + ".partial");
        writeFile(file, "half");
        ASSERT_TRUE(stale::noteUnfinishedFile(records, file));
        if (c.oldRecord) age(records, std::chrono::hours(25));
        if (c.oldFile) age(file, std::chrono::hours(25));

        EXPECT_EQ(stale::sweepUnfinishedFiles(records, std::chrono::hours(1)), c.removed ? 1U : 0U);
        EXPECT_EQ(fs::exists(file), !c.removed);
        EXPECT_EQ(fs::is_empty(records), c.removed) << "a record stays while its file may still be written";
    }
}

TEST(StaleFilesTest, MissingFoldersAreNothingToSweep) {
    TemporaryFolder home;
    EXPECT_EQ(stale::sweepSongsRoot(home / "absent"), 0U);
    EXPECT_EQ(stale::sweepPrivateTemporaryFolder(home / "absent"), 0U);
    EXPECT_EQ(stale::sweepSyncInbox(home / "absent"), 0U);
    EXPECT_EQ(stale::sweepSyncOutbox(home / "absent"), 0U);
    EXPECT_EQ(stale::sweepUnfinishedFiles(home / "absent"), 0U);
}

}  // namespace
