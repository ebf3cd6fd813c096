// Kills a worker process with SIGKILL in the middle of library operations, at its progress points, at
// random moments and at the named steps of a commit (the worker kills itself there), then opens the library here and checks what a user would find after a crash:
// every song loads, each is as it was before or after the operation, no half-made song folder is
// listed or left, stems are complete or absent, and after a sweep nothing of ours is left behind.
// The worker (CrashWorker.cpp) writes only inside this test's temporary home.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/practice/Tutorial.h"
#include "app/shell/SongLibrary.h"
#include "core/audio/StemFile.h"
#include "shared/AppPaths.h"
#include "shared/StaleFiles.h"
#include "shared/TrashCopy.h"
#include "shared/songfile/SongBundle.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/support/TestStems.h"

extern char** environ;

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {


// The worker, started on a library root; its progress points come through a pipe.
class Worker {
public:
    // `crashAt`: "<step>:<n>[:<µs>]", where the worker kills itself; empty: it runs until killed.
    Worker(const std::string& operation, const fs::path& root, const fs::path& inputs, const std::string& crashAt = {}) {
        int pipe[2];
        if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        const std::string program = HARMOLADE_CRASH_WORKER;
        std::vector<std::string> arguments = {program, operation, root.string(), inputs.string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            if (!std::string_view(*variable).starts_with("HARMOLADE_CRASH_AT=")) environment.emplace_back(*variable);
        if (!crashAt.empty()) environment.push_back("HARMOLADE_CRASH_AT=" + crashAt);
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        output_ = pipe[0];
        if (spawned != 0) throw std::runtime_error("cannot start the worker");
    }
    ~Worker() {
        kill();
        ::close(output_);
    }

    // Waits for the worker's `count`th progress point from now; false when it ended or took too long.
    bool passPoints(int count) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (count > 0) {
            pollfd wait{output_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[256];
            // Reads no further than the points asked for, so the kill lands right after the last one.
            const ssize_t got = ::read(output_, buffer, static_cast<std::size_t>(std::min(count * 2, 256)));
            if (got <= 0) return false;
            count -= static_cast<int>(std::count(buffer, buffer + got, '.'));
        }
        return true;
    }

    // Waits until the worker has ended by itself; whether SIGKILL ended it (false after 60 s).
    bool killedItself() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            pollfd wait{output_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[256];
            if (::read(output_, buffer, sizeof buffer) <= 0) break;  // every writer is gone
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return false;
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// How many kills an operation gets: `usual`, or HARMOLADE_CRASH_KILLS for a longer run by hand.
int crashKills(int usual) {
    const char* asked = std::getenv("HARMOLADE_CRASH_KILLS");
    return asked && std::atoi(asked) > 0 ? std::atoi(asked) : usual;
}

// A named step of a commit where kills land: passed 1 to `passes` times first, then killed at once or
// up to `delay` later.
struct StepKill {
    std::string step;
    int passes = 1;
    std::chrono::microseconds delay{0};
};

// One operation: how to kill it, and what the library may look like afterwards.
struct Operation {
    Operation(std::string operation, fs::path folder, int points = 2, std::chrono::microseconds span = 30ms)
        : name(std::move(operation)), inputs(std::move(folder)), pointsPerRound(points), randomSpan(span) {}
    std::string name;
    fs::path inputs;
    int pointsPerRound = 2;                     // a kill point is picked among two rounds' worth
    std::chrono::microseconds randomSpan = 30ms;  // random kills land this long after start-up at most
    int kills = crashKills(24);                   // half at progress points, half at random moments
    std::vector<StepKill> steps;                  // given: half the kills go to these steps in turn
    std::function<void(int kill)> before;         // called before each start
    std::function<void(const SongLibrary&)> check;
};

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Complete: every expected stem, of one length; absent: no folder.
void expectStemsCompleteOrAbsent(const fs::path& folder, const std::vector<std::string>& stems) {
    if (!fs::exists(folder / "stems")) return;
    std::vector<std::string> expected;
    for (const auto& stem : stems) expected.push_back(stem + ".caf");
    ASSERT_EQ(namesIn(folder / "stems"), expected);
    std::set<std::int64_t> lengths;
    for (const auto& name : expected) {
        auto reader = StemFileReader::open(folder / "stems" / name);
        ASSERT_TRUE(reader.ok()) << name;
        lengths.insert(reader->frameCount());
    }
    EXPECT_EQ(lengths.size(), 1U);
    EXPECT_GT(*lengths.begin(), 0);
}

// Every file the record names is there.
void expectNamedFiles(const fs::path& folder, const Song& song) {
    std::vector<std::string> named;
    if (!song.audioFileName.empty()) named.push_back(song.audioFileName);
    if (song.tabFileName) named.push_back(*song.tabFileName);
    if (song.originalTabFileName) named.push_back(*song.originalTabFileName);
    for (const auto& name : named) EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
}

// Names of ours that a sweep must have taken, anywhere under the folder.
std::vector<std::string> leftoversUnder(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (stale::isLeftoverInSongFolder(name)) found.push_back(fs::relative(it->path(), folder).string());
    }
    return found;
}

class CrashTest : public ::testing::Test, public LibraryFixture {
protected:
    void runKills(Operation& operation) {
        std::mt19937 random(20261216);
        for (int kill = 0; kill < operation.kills; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            if (operation.before) operation.before(kill);
            const bool atStep = !operation.steps.empty() && kill % 2 == 0;
            const int other = operation.steps.empty() ? kill : kill / 2;  // the point and random kills' count
            if (atStep) {
                const int turn = kill / 2;
                const StepKill& chosen = operation.steps[static_cast<std::size_t>(turn) % operation.steps.size()];
                const int passes = 1 + turn / static_cast<int>(operation.steps.size()) % chosen.passes;
                const auto delay = std::uniform_int_distribution<int>(0, static_cast<int>(chosen.delay.count()))(random);
                const std::string crashAt = chosen.step + ":" + std::to_string(passes) + ":" + std::to_string(delay);
                SCOPED_TRACE("at " + crashAt);
                Worker worker(operation.name, root(), operation.inputs, crashAt);
                ASSERT_TRUE(worker.killedItself()) << "the worker did not reach " << crashAt;
                checkAfterKill(operation);
                if (HasFatalFailure()) return;
                continue;
            }
            {
                Worker worker(operation.name, root(), operation.inputs);
                ASSERT_TRUE(worker.passPoints(1)) << "the worker did not start its operation";
                if (other % 2 == 0) {
                    const int points = std::uniform_int_distribution<int>(0, 2 * operation.pointsPerRound)(random);
                    ASSERT_TRUE(worker.passPoints(points)) << "the worker stopped";
                    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 500)(random)));
                } else {
                    const auto span = static_cast<int>(operation.randomSpan.count());
                    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, span)(random)));
                }
                worker.kill();
            }
            checkAfterKill(operation);
            if (HasFatalFailure()) return;
        }
    }

    void checkAfterKill(const Operation& operation) {
        {
            SongLibrary library(root());
            for (const auto& song : library.songs()) {
                SCOPED_TRACE(song.title);
                expectNamedFiles(library.folder(song.id), song);
            }
            operation.check(library);
        }
        // A sweep as at a start a while later takes every leftover; what stays is whole songs.
        stale::sweepSongsRoot(root(), 0s);
        if (const auto temporary = paths::privateTemporaryFolder()) {
            stale::sweepPrivateTemporaryFolder(*temporary, 0s);
            EXPECT_EQ(namesIn(*temporary / "SongImports"), std::vector<std::string>{});
            for (const auto& name : namesIn(*temporary)) EXPECT_EQ(name, "SongImports");
        }
        EXPECT_EQ(leftoversUnder(root()), std::vector<std::string>{});
        SongLibrary library(root());
        std::set<std::string> listed;
        for (const auto& song : library.songs()) listed.insert(song.id.toString());
        for (const auto& name : namesIn(root())) EXPECT_TRUE(listed.count(name)) << "not a whole song: " << name;
    }

    TemporaryFolder inputs;
};

TEST_F(CrashTest, SavingASong) {
    Song song = makeSong("Before");
    song.audioFileName = "original.mp3";
    song.playedBars = std::set<std::int64_t>{};
    for (int bar = 1; bar <= 4000; ++bar) song.playedBars->insert(bar);  // a long record, long to write
    storeSong(song);
    writeFile(folderOf(song) / "original.mp3", "recording");
    Operation operation{"save", inputs.path()};
    operation.check = [&](const SongLibrary& library) {
        ASSERT_EQ(library.songs().size(), 1U);
        Song expected = song;
        expected.title = library.songs()[0].title;
        EXPECT_TRUE(expected.title == "Before" || expected.title == "After") << expected.title;
        EXPECT_EQ(library.songs()[0], expected);
    };
    runKills(operation);
}

TEST_F(CrashTest, ImportingAnAudioFile) {
    std::vector<float> samples(44100 * 5);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100) / 100.0F;
    writeStem(inputs / "take.caf", {samples, samples});
    const std::string recording = readFile(inputs / "take.caf");
    Operation operation{"import", inputs.path()};
    operation.check = [&](const SongLibrary& library) {
        for (const auto& song : library.songs()) {
            EXPECT_EQ(song.title, "Take");
            EXPECT_EQ(fs::file_size(library.folder(song.id) / song.audioFileName), recording.size());
        }
    };
    runKills(operation);
}

// One song in two versions, as song files: installed new (its folder removed before every other
// start) or over the other version.
class SongFileCrashTest : public CrashTest {
protected:
    SongFileCrashTest() {
        song.title = "Installed";
        song.audioFileName = "original.mp3";
        song.tabFileName = "tab.gp";
        song.stemsReady = true;
        writeSongFile(inputs / "a.harmolade", songFileOf(song, stems, recordingA, tabA));
        writeSongFile(inputs / "b.harmolade", songFileOf(song, stems, recordingB, tabB));
        writeFile(inputs / "song-id", song.id.toString());
    }

    Operation operation(const std::string& name) {
        Operation made{name, inputs.path(), 8, 400ms};
        made.before = [this](int kill) {
            if (kill % 4 < 2) fs::remove_all(root() / song.id.toString());
        };
        made.check = [this](const SongLibrary& library) {
            ASSERT_LE(library.songs().size(), 1U);
            if (library.songs().empty()) return;
            const Song& installed = library.songs()[0];
            const fs::path folder = library.folder(installed.id);
            const std::string recording = readFile(folder / installed.audioFileName);
            EXPECT_TRUE(recording == recordingA || recording == recordingB);
            ASSERT_TRUE(installed.tabFileName);
            const std::string tab = readFile(folder / *installed.tabFileName);
            EXPECT_TRUE(tab == tabA || tab == tabB) << tab;
            expectStemsCompleteOrAbsent(folder, stems);
        };
        return made;
    }

    const std::vector<std::string> stems = {"bass", "drums", "other", "vocals"};
    Song song = makeSong("Installed");
    // About a megabyte each, so a copy takes a while.
    const std::string recordingA = playableRecording(3, 24);
    const std::string recordingB = playableRecording(4, 24);
    const std::string tabA = guitarProBytes("tab A");
    const std::string tabB = guitarProBytes("tab B");
};

TEST_F(SongFileCrashTest, InstallingASongFile) {
    Operation install = operation("install");
    // Half the kills land at the steps of a new song's commit (its record written in the staged folder,
    // the folder renamed into place), each on a library without the song; of the others, every other
    // one starts over the version already installed.
    install.steps = {{"install-staged", 1, 3ms}, {"install-moved-in"}};
    install.before = [this](int kill) {
        if (kill % 4 != 3) fs::remove_all(root() / song.id.toString());
    };
    runKills(install);
}

TEST_F(SongFileCrashTest, AcceptingAnArrivingSong) {
    Operation arrive = operation("arrive");
    arrive.pointsPerRound = 30;  // a point for each piece of the transfer, then the installation's
    const auto check = arrive.check;
    arrive.check = [&, check](const SongLibrary& library) {
        check(library);
        // A transfer cut off is resumed while it is fresh; a sweep a week later takes it too.
        const fs::path inbox = paths::cacheRoot() / "SyncInbox";
        stale::sweepSyncInbox(inbox, 0s, 0s);
        EXPECT_EQ(namesIn(inbox), std::vector<std::string>{});
    };
    runKills(arrive);
}

// Every file in the trash, by content.
std::multiset<std::string> trashedContents() {
    std::multiset<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(trash::homeTrash() / "files", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) found.insert(readFile(it->path()));
    return found;
}

// The trash as a file manager reads it: every file has its record in info/, naming where it came
// from, and no record is left without its file.
void expectTrashRecordsMatchFiles(const fs::path& songFolder) {
    const fs::path trash = trash::homeTrash();
    for (const auto& name : namesIn(trash / "files")) {
        SCOPED_TRACE("in the trash: " + name);
        const fs::path info = trash / "info" / (name + ".trashinfo");
        ASSERT_TRUE(fs::is_regular_file(info)) << "a file without its record";
        const std::string record = readFile(info);
        EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + songFolder.string() + "/")) << record;
    }
    for (const auto& name : namesIn(trash / "info")) {
        EXPECT_TRUE(name.ends_with(".trashinfo")) << name;
        const std::string file = name.substr(0, name.size() - std::string(".trashinfo").size());
        EXPECT_TRUE(fs::exists(fs::symlink_status(trash / "files" / file))) << "a record without its file: " << name;
    }
}

// The song in the library is the user's, with their recording and tab, before every start; the worker
// installs the two good versions and two bad ones over it in turn, each good one under names of its
// own. Whatever the kill hit, the song is the user's or one version whole: its record, recording, tab
// and stems belong together, nothing else is left in its folder, and the user's recording and tab
// are in it or, once replaced, in the trash.
TEST_F(SongFileCrashTest, UpdatingASongWithASongFile) {
    std::string noise(3000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    Song versionA = song;
    versionA.audioFileName = "take.wav";
    versionA.tabFileName = "tab.gp5";
    Song versionB = song;
    versionB.audioFileName = "mix.wav";
    writeSongFile(inputs / "a.harmolade", songFileOf(versionA, stems, recordingA, tabA));
    writeSongFile(inputs / "b.harmolade", songFileOf(versionB, stems, recordingB, tabB));
    writeSongFile(inputs / "bad-recording.harmolade", songFileOf(song, stems, "", tabA));
    writeSongFile(inputs / "bad-tab.harmolade", songFileOf(song, stems, recordingA, noise));
    const std::string usersRecording = playableRecording(5, 24);
    const std::string usersTab = guitarProBytes("the user's tab");
    Song users = song;
    users.stemsReady = false;

    Operation update{"update", inputs.path(), 8, 400ms};
    update.steps = {{"update-staged"},         {"update-journal-written"}, {"update-aside", 4},
                    {"update-moved", 4},       {"update-record-in"},       {"trash-claimed", 4},
                    {"update-put-away", 4},    {"update-journal-removed"}};
    update.before = [&](int) {
        fs::remove_all(root() / song.id.toString());
        fs::remove_all(trash::homeTrash());
        storeSong(users);
        writeFile(folderOf(users) / users.audioFileName, usersRecording);
        writeFile(folderOf(users) / *users.tabFileName, usersTab);
    };
    update.check = [&](const SongLibrary& library) {
        ASSERT_EQ(library.songs().size(), 1U);
        const Song& now = library.songs()[0];
        const fs::path folder = library.folder(now.id);
        ASSERT_TRUE(now.tabFileName);
        struct Version {
            const Song& song;
            const std::string& recording;
            const std::string& tab;
        };
        const Version versions[] = {{users, usersRecording, usersTab}, {versionA, recordingA, tabA}, {versionB, recordingB, tabB}};
        const auto version = std::find_if(std::begin(versions), std::end(versions), [&](const Version& v) {
            return v.song.audioFileName == now.audioFileName && v.song.tabFileName == now.tabFileName;
        });
        ASSERT_NE(version, std::end(versions)) << now.audioFileName << " with " << *now.tabFileName;
        EXPECT_EQ(readFile(folder / now.audioFileName), version->recording);
        EXPECT_EQ(readFile(folder / *now.tabFileName), version->tab);
        const bool usersSong = version == std::begin(versions);
        // The user's song has no stems; a version has its own, complete.
        EXPECT_EQ(fs::exists(folder / "stems"), !usersSong) << "stems of another recording";
        expectStemsCompleteOrAbsent(folder, stems);
        // Nothing unnamed beside them (hidden leftovers of ours aside: the sweep takes those).
        std::set<std::string> named = {"song.json", "stems", now.audioFileName, *now.tabFileName};
        // The copy a replaced tab leaves for the page's word on the new one.
        if (now.originalTabFileName) named.insert(*now.originalTabFileName);
        for (const auto& name : namesIn(folder)) {
            EXPECT_TRUE(named.count(name) || stale::isLeftoverInSongFolder(name)) << "left in the song folder: " << name;
        }
        const auto trashed = trashedContents();
        EXPECT_EQ(trashed.count(usersRecording), usersSong ? 0U : 1U) << "the user's recording";
        EXPECT_EQ(trashed.count(usersTab), usersSong ? 0U : 1U) << "the user's tab";
        expectTrashRecordsMatchFiles(folder);
    };
    runKills(update);
}

// The first start's copy of the built-in songs: each song is whole or absent, and no staging folder
// outlives the next start.
TEST_F(CrashTest, SettingUpTheTutorialSongs) {
    const fs::path tutorialFolder = Tutorial::resourceFolder();
    ASSERT_TRUE(fs::is_directory(tutorialFolder));
    std::vector<std::string> builtInStems;
    for (const auto& name : namesIn(tutorialFolder / "SwingLow" / "stems")) builtInStems.push_back(fs::path(name).stem().string());
    Operation operation{"tutorial", tutorialFolder, 3, 1500ms};
    operation.check = [&](const SongLibrary& library) {
        ASSERT_LE(library.songs().size(), 1U);
        for (const auto& song : library.songs()) {
            EXPECT_TRUE(Tutorial::isBuiltIn(song.id));
            EXPECT_EQ(song.title, Tutorial::songTitle);
            EXPECT_TRUE(song.stemsReady);
            const fs::path folder = library.folder(song.id);
            EXPECT_EQ(readFile(folder / song.audioFileName), readFile(tutorialFolder / "SwingLow" / "original.m4a"));
            ASSERT_TRUE(song.tabFileName);
            EXPECT_EQ(readFile(folder / *song.tabFileName), readFile(tutorialFolder / "SwingLow" / "tab.gp"));
            // Every stem, each one readable: a tutorial song comes with its stems or not at all.
            std::vector<std::string> expected;
            for (const auto& stem : builtInStems) expected.push_back(stem + ".caf");
            ASSERT_EQ(namesIn(folder / "stems"), expected);
            for (const auto& name : expected) {
                auto reader = StemFileReader::open(folder / "stems" / name);
                ASSERT_TRUE(reader.ok()) << name;
                EXPECT_GT(reader->frameCount(), 0) << name;
            }
        }
    };
    runKills(operation);
}

// "Save Song File…" into a folder of the user's: afterwards the folder holds the complete song file or
// nothing of ours, and the unfinished file is removed by its record, not by its name.
TEST_F(CrashTest, SavingASongFile) {
    Song song = makeSong("Exported");
    song.audioFileName = "original.wav";
    song.tabFileName = "tab.gp";
    song.stemsReady = true;
    storeSong(song);
    writeFile(folderOf(song) / "original.wav", playableRecording(6, 4));
    writeFile(folderOf(song) / "tab.gp", guitarProBytes("exported tab"));
    std::vector<float> samples(44100 * 6);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 200) / 200.0F - 0.5F;
    fs::create_directories(folderOf(song) / "stems");
    for (const char* stem : {"bass", "drums", "other", "vocals"}) writeStem(folderOf(song) / "stems" / (std::string(stem) + ".caf"), {samples, samples});
    // The user's own hidden file of the same pattern, never recorded: it must stay.
    const std::string usersOwn = ".harmolade-" + Uuid::random().toString() + ".partial";
    writeFile(inputs / usersOwn, "the user's");

    Operation operation{"export", inputs.path(), 12, 800ms};
    operation.steps = {{"export-noted"}, {"export-partial-created", 1, 20ms}, {"export-archived"}, {"export-renamed"}};
    operation.check = [&](const SongLibrary& library) {
        ASSERT_EQ(library.songs().size(), 1U);
        stale::sweepUnfinishedFiles(paths::unfinishedFileRecords(), 0s);
        EXPECT_EQ(namesIn(paths::unfinishedFileRecords()), std::vector<std::string>{});
        for (const auto& name : namesIn(inputs.path())) {
            EXPECT_TRUE(name == usersOwn || name == "Exported.harmolade") << "left in the user's folder: " << name;
        }
        if (fs::exists(inputs / "Exported.harmolade")) {
            TemporaryFolder unpacked;
            auto opened = SongBundle::unpack(inputs / "Exported.harmolade", unpacked.path());
            ASSERT_TRUE(opened.ok()) << opened.error().message;
            EXPECT_EQ(opened->second.songID, song.id);
            EXPECT_EQ(opened->second.stems.size(), 4U);
        }
    };
    runKills(operation);
}

TEST_F(CrashTest, SeparatingASong) {
    Song song = makeSong("Separated");
    song.audioFileName = "original.caf";
    storeSong(song);
    std::vector<float> samples(44100 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 441) / 441.0F - 0.5F;
    writeStem(folderOf(song) / "original.caf", {samples, samples});
    const std::string recording = readFile(folderOf(song) / "original.caf");
    Operation operation{"separate", fs::path(HARMOLADE_TINY_MODELS_DIR), 4, 600ms};
    operation.kills = 16;  // each start loads the network
    operation.check = [&](const SongLibrary& library) {
        ASSERT_EQ(library.songs().size(), 1U);
        const fs::path folder = library.folder(song.id);
        EXPECT_EQ(readFile(folder / "original.caf"), recording);
        expectStemsCompleteOrAbsent(folder, {"bass", "drums", "guitar", "other", "piano", "vocals"});
    };
    runKills(operation);
}

TEST_F(CrashTest, FixingAndRestoringATab) {
    Song song = makeSong("Tabbed");
    song.audioFileName = "original.mp3";
    song.tabFileName = "tab.gp5";
    storeSong(song);
    writeFile(folderOf(song) / "original.mp3", "recording");
    const std::string original = guitarProBytes("the tab as it came");
    writeFile(folderOf(song) / "tab.gp5", original);
    Operation operation{"tab", inputs.path(), 2};
    operation.check = [&](const SongLibrary& library) {
        ASSERT_EQ(library.songs().size(), 1U);
        const Song& now = library.songs()[0];
        const fs::path folder = library.folder(now.id);
        ASSERT_TRUE(now.tabFileName);
        const std::string tab = readFile(folder / *now.tabFileName);
        EXPECT_TRUE(tab == original || tab.starts_with("fixed tab ")) << tab;
        if (now.originalTabFileName) {
            EXPECT_EQ(readFile(folder / *now.originalTabFileName), original);
        } else {
            EXPECT_EQ(tab, original);
        }
    };
    runKills(operation);
}

}  // namespace
