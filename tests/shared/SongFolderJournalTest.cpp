// A song folder's update committed through its journal: stopped at any of its steps (as a crash
// would stop it), and stopped again while the next start carries it through, it ends as the new song,
// whole, with the user's replaced files in the trash once each and nothing hidden left behind.

#include <map>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/StepHook.h"
#include "shared/SongFolderJournal.h"
#include "shared/StaleFiles.h"
#include "shared/TrashCopy.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

struct Stop : std::runtime_error {
    Stop() : std::runtime_error("stopped") {}
};

// Stops the work (by throwing, which leaves the files as a kill would) at the n-th step from now.
int stepsLeft = -1;
int stepsSeen = 0;
void stopAtStep(std::string_view) {
    ++stepsSeen;
    if (stepsLeft > 0 && --stepsLeft == 0) throw Stop();
}

class StopAfter {
public:
    explicit StopAfter(int steps) {
        stepsLeft = steps;
        stepsSeen = 0;
        steps::setHook(&stopAtStep);
    }
    ~StopAfter() { steps::setHook(nullptr); }
};

// Every file under the folder by its path inside, folders left out.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[fs::relative(it->path(), folder).string()] = readFile(it->path());
    return files;
}

// A song with the user's recording, tab, stems and analysis, and an update staged beside them: a new
// recording under another name, a new tab, new stems and the new record.
songjournal::FolderChange stageUpdate(const fs::path& folder) {
    fs::remove_all(folder);
    writeFile(folder / "song.json", "old record");
    writeFile(folder / "original.mp3", "the user's recording");
    writeFile(folder / "tab.gp", "the user's tab");
    writeFile(folder / "stems" / "bass.caf", "old stem");
    writeFile(folder / "analysis.json", "analysis");
    writeFile(folder / ".incoming-1", "new recording");
    writeFile(folder / ".incoming-2", "new tab");
    writeFile(folder / ".incoming-3" / "bass.caf", "new stem");
    writeFile(folder / ".incoming-4", "new record");
    songjournal::FolderChange change;
    change.asides = {{"original.mp3", ".incoming-a", true},
                     {"tab.gp", ".incoming-b", true},
                     {"recording.wav", ".incoming-c", false},
                     {"stems", ".incoming-d", false}};
    change.moves = {{".incoming-1", "recording.wav"},
                    {".incoming-2", "tab.gp"},
                    {".incoming-3", "stems"},
                    {".incoming-4", "song.json"}};
    return change;
}

const std::map<std::string, std::string> oldSong = {{"song.json", "old record"},
                                                     {"original.mp3", "the user's recording"},
                                                     {"tab.gp", "the user's tab"},
                                                     {"stems/bass.caf", "old stem"},
                                                     {"analysis.json", "analysis"}};
const std::map<std::string, std::string> newSong = {{"song.json", "new record"},
                                                     {"recording.wav", "new recording"},
                                                     {"tab.gp", "new tab"},
                                                     {"stems/bass.caf", "new stem"},
                                                     {"analysis.json", "analysis"}};

std::map<std::string, std::string> withUpdateStaged(std::map<std::string, std::string> song) {
    song[".incoming-1"] = "new recording";
    song[".incoming-2"] = "new tab";
    song[".incoming-3/bass.caf"] = "new stem";
    song[".incoming-4"] = "new record";
    return song;
}
const std::map<std::string, std::string> oldSongWithUpdateStaged = withUpdateStaged(oldSong);

const std::map<std::string, std::string> replacedInTrash = {{"original.mp3", "the user's recording"},
                                                             {"tab.gp", "the user's tab"}};

std::map<std::string, std::string> trashed() { return filesIn(trash::homeTrash() / "files"); }

class SongFolderJournalTest : public ::testing::Test {
protected:
    SongFolderJournalTest() { fs::remove_all(trash::homeTrash()); }
    ~SongFolderJournalTest() override { fs::remove_all(trash::homeTrash()); }

    TemporaryFolder root;
    const fs::path folder = root / "6F9619FF-8B86-D011-B42D-00C04FC964FF";
};

TEST_F(SongFolderJournalTest, AnUpdateCommitsWholeAndPutsTheReplacedFilesInTheTrash) {
    const auto change = stageUpdate(folder);
    {
        StopAfter counting(0);
        ASSERT_TRUE(songjournal::commit(folder, change).ok());
    }
    EXPECT_EQ(filesIn(folder), newSong);
    EXPECT_EQ(trashed(), replacedInTrash);
    EXPECT_FALSE(songjournal::hasJournal(folder));
}

TEST_F(SongFolderJournalTest, StoppedAtAnyStepTheNextStartFinishesTheUpdateEvenWhenStoppedAgain) {
    int commitSteps = 0;
    {
        StopAfter counting(0);
        ASSERT_TRUE(songjournal::commit(folder, stageUpdate(folder)).ok());
        commitSteps = stepsSeen;
    }
    // The journal, three files aside (no recording.wav stood there), four moves, the trash's record of
    // each of the two files it takes, three put away, the journal removed.
    ASSERT_EQ(commitSteps, 1 + 3 + 4 + 2 + 3 + 1);
    for (int stop = 1; stop <= commitSteps; ++stop) {
        // The next start may be cut short as well, at any of the steps it has left.
        for (int again = 0; again <= commitSteps - stop; ++again) {
            SCOPED_TRACE("stopped at step " + std::to_string(stop) + ", then at " + std::to_string(again));
            fs::remove_all(trash::homeTrash());
            const auto change = stageUpdate(folder);
            {
                StopAfter crash(stop);
                EXPECT_THROW((void)songjournal::commit(folder, change), Stop);
            }
            if (stop < commitSteps) {
                EXPECT_TRUE(songjournal::hasJournal(folder));
            }
            // Until the next start the sweep keeps its hands off the update's hidden files.
            stale::sweepSongFolder(folder, std::chrono::seconds(0));
            if (again > 0) {
                StopAfter crash(again);
                try {
                    (void)songjournal::completeInterrupted(folder);
                } catch (const Stop&) {
                }
            }
            (void)songjournal::completeInterruptedUnder(root.path());
            EXPECT_EQ(filesIn(folder), newSong);
            EXPECT_EQ(trashed(), replacedInTrash);
            EXPECT_FALSE(songjournal::hasJournal(folder));
        }
    }
}

TEST_F(SongFolderJournalTest, AStepThatFailsBeforeTheRecordIsInPutsTheOldSongBack) {
    auto change = stageUpdate(folder);
    // The record cannot take its name: a folder with something in it stands there.
    fs::remove(folder / "song.json");
    writeFile(folder / "song.json" / "kept", "old record");
    auto before = oldSong;
    before.erase("song.json");
    before["song.json/kept"] = "old record";

    const auto committed = songjournal::commit(folder, change);
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(filesIn(folder), before) << "the staged files are gone and the user's are back";
    EXPECT_EQ(trashed(), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(songjournal::hasJournal(folder));
}

TEST_F(SongFolderJournalTest, AJournalThatNamesPlacesOutsideTheFolderIsNotFollowed) {
    const std::string journals[] = {
        R"({"asides":[{"name":"../outside","aside":".incoming-a","toTrash":true}],"moves":[]})",
        R"({"asides":[],"moves":[{"from":".incoming-1","to":"../outside"}]})",
        R"({"asides":[],"moves":[{"from":"..","to":"x"}]})",
        // Carried through, these would put away or remove the songs root or the song's own folder.
        R"({"asides":[{"name":"original.mp3","aside":"..","toTrash":false}],"moves":[]})",
        R"({"asides":[{"name":"original.mp3","aside":".","toTrash":false}],"moves":[]})",
        R"({"asides":[{"name":"original.mp3","aside":"..","toTrash":true}],"moves":[]})",
        R"({"asides":[{"name":"original.mp3","aside":".","toTrash":true}],"moves":[]})",
        R"({"asides":[],"moves":"not a list"})",
        "not json",
    };
    for (const auto& journal : journals) {
        SCOPED_TRACE(journal);
        stageUpdate(folder);
        writeFile(root / "outside", "not the song's");
        writeFile(folder / songjournal::kJournalName, journal);
        EXPECT_FALSE(songjournal::completeInterrupted(folder));
        ASSERT_TRUE(fs::exists(root / "outside")) << "the songs root was emptied";
        EXPECT_EQ(readFile(root / "outside"), "not the song's");
        auto expected = oldSongWithUpdateStaged;
        expected[songjournal::kJournalName] = journal;
        EXPECT_EQ(filesIn(folder), expected);
        EXPECT_EQ(trashed(), (std::map<std::string, std::string>{}));
    }
}

// The trash takes the replaced files by a rename, which cannot cross file systems: with the trash on
// another one the update is refused before anything is moved, rather than reported done with the
// user's recording left behind under a hidden name.
TEST_F(SongFolderJournalTest, AnUpdateIsNotBegunWhenTheTrashLiesOnAnotherFileSystem) {
    // The trash folder is a link into /dev/shm, a memory file system of its own.
    struct TrashElsewhere {
        const fs::path place = fs::path("/dev/shm") / ("harmolade-trash-" + std::to_string(::getpid()));
        TrashElsewhere() {
            fs::create_directories(place);
            fs::create_directories(trash::homeTrash().parent_path());
            fs::create_directory_symlink(place, trash::homeTrash());
        }
        ~TrashElsewhere() {
            std::error_code ignored;
            fs::remove(trash::homeTrash(), ignored);
            fs::remove_all(place, ignored);
        }
    };
    const auto change = stageUpdate(folder);
    const TrashElsewhere trash;
    struct stat songs {};
    struct stat elsewhere {};
    ASSERT_EQ(::stat(folder.c_str(), &songs), 0);
    ASSERT_EQ(::stat(trash.place.c_str(), &elsewhere), 0);
    ASSERT_NE(songs.st_dev, elsewhere.st_dev) << "/dev/shm is on the test folder's file system here";

    const auto committed = songjournal::commit(folder, change);
    EXPECT_EQ(filesIn(folder), oldSongWithUpdateStaged);
    EXPECT_FALSE(songjournal::hasJournal(folder));
    EXPECT_EQ(filesIn(trash.place), (std::map<std::string, std::string>{}));
    ASSERT_FALSE(committed.ok()) << "the update was reported done";
    EXPECT_EQ(committed.error().message, "Couldn't put the replaced files in the trash: Invalid cross-device link");
}

}  // namespace
