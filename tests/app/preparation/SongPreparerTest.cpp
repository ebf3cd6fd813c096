// The separation queue with a network that separates three segments only as fast as the test lets
// it: the order of statuses, stems and reports, cancellation at every point of a run, failures, and
// the start-up pass over the library.

#include <algorithm>
#include <future>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <gtest/gtest.h>

#include "app/preparation/BundledModels.h"
#include "app/preparation/IdleSleepInhibitor.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/SongLibrary.h"
#include "core/audio/StemFile.h"
#include "core/separation/SeparationCancelled.h"
#include "shared/AppPaths.h"
#include "tests/app/preparation/PreparationTestSupport.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Drives the separation queue through whole runs and compares the exact sequence of what it shows
// with an expected log. A scene stores songs with recordings, opens a library on them and builds a
// preparer whose network waits at a gate; a script then prepares, cancels or removes songs while
// letting single segments through. Signals and catalogue reports end up in one log, which is
// compared after the gate has been opened and the queue has come to rest. Further tests give the
// preparer other loaders, or call the separation directly with a stop token. The names here are in
// alphabetical order, as the sorted lists they are compared with.
const std::vector<std::string> kFourStems{"bass", "drums", "other", "vocals"};

// An inhibitor that reaches no bus, so no test holds the machine awake.
std::unique_ptr<IdleSleepInhibitor> noInhibitor() {
    // A QDBusConnection made from a name that was never connected is a disconnected one, so calls
    // through it go nowhere.
    return std::make_unique<IdleSleepInhibitor>(QDBusConnection(QStringLiteral("no bus")));
}

std::vector<std::string> stemNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: for a missing folder the iterator equals the end and the
    // result is an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory iteration has no defined order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A library of songs with recordings, a preparer on it, and one log of everything that can be seen
// from outside: status changes ("A running 0.333", "B queued", "A none"), stems becoming ready
// ("A ready") and reports to the catalogue ("A reported").
class SeparationScene {
public:
    SeparationScene(const std::vector<std::string>& titles, std::int64_t frames = kThreeSegments,
                    SeparationModelLoader loader = {}) {
        for (const auto& title : titles) {
            Song song = makeSong(title);
            song.audioFileName = "original.caf";
            // The songs and their recordings are written before the library is opened below, so
            // that it finds them when it loads.
            files.storeSong(song);
            writeRecording(files.folderOf(song) / song.audioFileName, frames);
            ids[title] = song.id;
            order.push_back(title);
        }
        library = &files.openLibrary();
        // The capture copies the shared pointer, so the preparer runs the same gated network that
        // allow(), open() and started() act on. A loader passed in replaces it, and the gate then
        // has no effect on the runs.
        if (!loader) loader = [model = model] { return Result<std::shared_ptr<StemSeparationModel>>(model); };
        preparer = std::make_unique<SongPreparer>(*library, std::move(loader), &catalog, noInhibitor());
        // Connected before a song can be prepared, so the log starts with the first status.
        QObject::connect(preparer.get(), &SongPreparer::statusChanged, [this] { logStatus(); });
        QObject::connect(library, &SongLibrary::songsChanged, [this] { logReady(); });
        catalog.onReport = [this](const Song& song) { log.push_back(song.title + " reported"); };
    }
    ~SeparationScene() {
        // A test that ended early may have left a segment waiting at the gate, and the wait below
        // could not succeed then. The log and the shown states are declared after the preparer and
        // are destroyed before it, so no run may be left that could still signal into them.
        model->open();
        waitUntil([&] { return !preparer->isBusy(); });
    }

    // Dereferences the result unchecked: the song must still be in the library. logReady()
    // therefore asks the library itself, as a song may have been removed by then.
    Song song(const std::string& title) const { return *library->song(ids.at(title)); }
    fs::path folder(const std::string& title) const { return library->folder(ids.at(title)); }
    std::optional<SongPreparer::Status> status(const std::string& title) const { return preparer->status(ids.at(title)); }

    void prepare(const std::string& title) { preparer->prepare(song(title)); }
    void cancel(const std::string& title) { preparer->cancel(ids.at(title)); }
    void allow(int segments) { model->allow(segments); }
    // Searches the whole log, so an event that has already happened ends the wait at once. A
    // second "A running 0.000" cannot be told from the first in this way.
    bool waitFor(const std::string& event) {
        return waitUntil([&] { return std::find(log.begin(), log.end(), event) != log.end(); });
    }
    // Counts segments that have entered the network, over all songs of the scene. Waiting for 2
    // after allow(1) means that the second segment is inside and held at the gate.
    bool waitForSegment(int started) {
        return waitUntil([&] { return model->started() >= started; });
    }
    // Every segment passes from here on; returns once nothing runs or waits, and stray reports had
    // their turn.
    // Real separations of several songs take seconds on a loaded two-core machine.
    static constexpr std::chrono::seconds kRunTimeout{120};
    bool finishAll() {
        model->open();
        const bool idle = waitUntil([&] {
            // A failed song keeps its status after its run, so the map need not be empty: any
            // entry other than a failed one means there is still work. An empty map passes too.
            return !preparer->isBusy() && std::all_of(preparer->status().begin(), preparer->status().end(), [](const auto& entry) {
                       return entry.second.kind == SongPreparer::Status::Kind::failed;
                   });
        }, kRunTimeout);
        spinEvents(30ms);
        return idle;
    }

    struct LoggingCatalog : RecordingCatalog {
        // Called without a check, and calling an empty std::function throws, so it has to be set
        // before the first report.
        std::function<void(const Song&)> onReport;
        void reportRecording(const Song& song, const std::map<std::string, fs::path>& stems,
                             std::optional<double> duration) override {
            // The base records first, so that the recordings already hold the report when the hook
            // writes to the log.
            RecordingCatalog::reportRecording(song, stems, duration);
            onReport(song);
        }
    };

    LibraryFixture files;
    std::map<std::string, Uuid> ids;
    std::vector<std::string> order;  // titles, as the log lists changes made together
    SongLibrary* library = nullptr;
    std::shared_ptr<GatedSeparationModel> model = std::make_shared<GatedSeparationModel>();
    LoggingCatalog catalog;
    std::unique_ptr<SongPreparer> preparer;
    std::vector<std::string> log;

private:
    static std::string text(const std::optional<SongPreparer::Status>& status) {
        if (!status) return "none";
        switch (status->kind) {
            case SongPreparer::Status::Kind::queued: return "queued";
            // Three decimals turn 1/3 into "0.333". Two fractions that round to the same text
            // would make one entry in the log.
            case SongPreparer::Status::Kind::running: return "running " + QString::number(status->fraction, 'f', 3).toStdString();
            case SongPreparer::Status::Kind::failed: return "failed: " + status->message;
        }
        return {};
    }
    // The handler takes nothing from the signal but compares each song's status with the text last
    // shown. Changes that come with one signal are listed in the order of the titles, not of their
    // causes: when B ends and A starts, the log reads "A running 0.000", "B none".
    void logStatus() {
        for (const auto& title : order) {
            const std::string now = text(status(title));
            auto& before = shownStatus_[title];
            // The first look at a song finds an empty string here; taking it as "none" keeps songs
            // without a status out of the log.
            if (before.empty()) before = "none";
            if (now != before) log.push_back(title + " " + now);
            before = now;
        }
    }
    void logReady() {
        for (const auto& title : order) {
            const auto song = library->song(ids.at(title));
            const bool ready = song && song->stemsReady;
            // Logs the step from not ready to ready alone. The map starts each song at false, and
            // a song removed from the library counts as not ready.
            if (ready && !shownReady_[title]) log.push_back(title + " ready");
            shownReady_[title] = ready;
        }
    }
    std::map<std::string, std::string> shownStatus_;
    std::map<std::string, bool> shownReady_;
};

TEST(SongPreparer, EventOrdersOfRunsCancellationsAndRemovals) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        // Runs while the gate is closed: segments pass just as far as the script allows them to.
        // Whatever is left runs afterwards, in finishAll().
        std::function<void(SeparationScene&)> script;
        std::vector<std::string> events;
        int segments;  // that reached the network in all
        // May be empty, for cases in which the events and the segment count say enough.
        std::function<void(SeparationScene&)> check;
    };
    const Case cases[] = {
        {"two songs: the first runs at once, the second waits its turn",
         {"A", "B"},
         [](SeparationScene& s) {
             s.prepare("A");
             s.prepare("B");
             // Both statuses are there as soon as prepare() returns, without a turn of the event
             // loop, and before a segment has passed.
             EXPECT_EQ(s.status("A"), SongPreparer::Status::running(0));
             EXPECT_EQ(s.status("B"), SongPreparer::Status::queued());
         },
         {"A running 0.000", "B queued", "A running 0.333", "A running 0.667", "A running 1.000", "A ready",
          "A reported", "A none", "B running 0.000", "B running 0.333", "B running 0.667", "B running 1.000",
          "B ready", "B reported", "B none"},
         6,
         [](SeparationScene& s) {
             EXPECT_EQ(stemNames(s.folder("A") / "stems"),
                       (std::vector<std::string>{"bass.caf", "drums.caf", "other.caf", "vocals.caf"}));
             // The working folder must be gone after a success; the cancelled run further down
             // leaves it behind.
             EXPECT_FALSE(fs::exists(s.folder("A") / "stems.partial"));
             auto drums = StemFileReader::open(s.folder("A") / "stems" / "drums.caf");
             ASSERT_TRUE(drums.ok());
             EXPECT_EQ(drums->frameCount(), kThreeSegments);
             ASSERT_EQ(s.catalog.recordings.size(), 2u);
             const auto& report = s.catalog.recordings[0];
             EXPECT_TRUE(report.song.stemsReady);
             std::vector<std::string> reported;
             // The stems come in a std::map, so the names are already in alphabetical order.
             for (const auto& [name, file] : report.stems) reported.push_back(name);
             EXPECT_EQ(reported, kFourStems);
             EXPECT_EQ(report.stems.at("vocals"), s.folder("A") / "stems" / "vocals.caf");
             ASSERT_TRUE(report.duration.has_value());
             EXPECT_DOUBLE_EQ(*report.duration, kThreeSegments / 44100.0);
         }},
        {"cancelling a queued song removes it at once; the running one goes on",
         {"A", "B"},
         [](SeparationScene& s) {
             s.prepare("A");
             s.prepare("B");
             // B never gets to the network, which is why the case counts 3 segments, all of them
             // from A.
             s.cancel("B");
             EXPECT_FALSE(s.status("B"));
         },
         {"A running 0.000", "B queued", "B none", "A running 0.333", "A running 0.667", "A running 1.000",
          "A ready", "A reported", "A none"},
         3,
         {}},
        {"cancelling the running song: it stops before its next segment, the next song starts after",
         {"A", "B"},
         [](SeparationScene& s) {
             // Stems from an earlier run, to show that a cancelled one leaves them untouched.
             writeFile(s.folder("A") / "stems" / "drums.caf", "the stems of before");
             s.prepare("A");
             s.prepare("B");
             s.allow(1);
             ASSERT_TRUE(s.waitFor("A running 0.333"));
             ASSERT_TRUE(s.waitForSegment(2));  // the second segment is in the network
             s.cancel("A");
             EXPECT_FALSE(s.status("A"));
             // Gives B time to start too early, if it were going to; the check after it would
             // notice.
             spinEvents(50ms);
             EXPECT_EQ(s.status("B"), SongPreparer::Status::queued());  // not while A's run is out
             // Lets the held segment finish, after which A's run can notice the cancel. A has used
             // 2 segments by then and B needs 3, which makes the 5 of this case.
             s.allow(1);  // the second segment ends; its report comes too late to count
             ASSERT_TRUE(s.waitFor("B running 0.000"));
         },
         {"A running 0.000", "B queued", "A running 0.333", "A none", "B running 0.000", "B running 0.333",
          "B running 0.667", "B running 1.000", "B ready", "B reported", "B none"},
         5,
         [](SeparationScene& s) {
             EXPECT_EQ(readFile(s.folder("A") / "stems" / "drums.caf"), "the stems of before");
             EXPECT_EQ(stemNames(s.folder("A") / "stems"), (std::vector<std::string>{"drums.caf"}));
             // A cancelled run leaves its working folder in place, next to the stems of before.
             EXPECT_TRUE(fs::is_directory(s.folder("A") / "stems.partial"));
             EXPECT_FALSE(s.song("A").stemsReady);
         }},
        {"a cancel during the last segment ends as a success",
         {"A"},
         [](SeparationScene& s) {
             s.prepare("A");
             // Two segments pass and the third is held inside the network. The cancel is noticed
             // between segments, and after the last one there is no such point left.
             s.allow(2);
             ASSERT_TRUE(s.waitForSegment(3));
             // The segment count comes from the network and the progress through the preparer's
             // signals, so both are waited for. A cancel before this entry could leave it out of
             // the log.
             ASSERT_TRUE(s.waitFor("A running 0.667"));
             s.cancel("A");
         },
         {"A running 0.000", "A running 0.333", "A running 0.667", "A none", "A ready", "A reported"},
         3,
         [](SeparationScene& s) { EXPECT_EQ(stemNames(s.folder("A") / "stems").size(), 4u); }},
        {"a song removed from the library before its turn is skipped",
         {"A", "B"},
         [](SeparationScene& s) {
             s.prepare("A");
             s.prepare("B");
             // The removal does not take B out of the statuses at once: "B none" comes at the end
             // of the log, when A is done.
             ASSERT_TRUE(s.library->remove(s.song("B")));
         },
         {"A running 0.000", "B queued", "A running 0.333", "A running 0.667", "A running 1.000", "A ready",
          "A reported", "A none", "B none"},
         3,
         {}},
        {"a failed save keeps the stems and leaves the song not ready",
         {"A"},
         [](SeparationScene& s) {
             s.prepare("A");
             s.allow(2);
             ASSERT_TRUE(s.waitForSegment(3));
             // The record is replaced below while the last segment is held, so that the run finds
             // the obstacle when it comes to save the song. The report is still sent; just "A
             // ready" is missing from the log.
             ASSERT_TRUE(s.waitFor("A running 0.667"));
             // A folder where the record should be: the save cannot replace it.
             fs::remove(s.folder("A") / "song.json");
             fs::create_directory(s.folder("A") / "song.json");
         },
         {"A running 0.000", "A running 0.333", "A running 0.667", "A running 1.000", "A reported", "A none"},
         3,
         [](SeparationScene& s) {
             EXPECT_EQ(stemNames(s.folder("A") / "stems").size(), 4u);
             EXPECT_FALSE(s.song("A").stemsReady);
         }},
        {"prepared again while its cancelled run ends: keeps its place and is separated once more",
         {"A", "B"},
         [](SeparationScene& s) {
             s.prepare("A");
             s.prepare("B");
             // Makes sure that A's first segment is in the network before the cancel. That segment
             // counts, so the total is 1 for the cancelled run, 3 for B and 3 for A's second run:
             // 7.
             ASSERT_TRUE(s.waitForSegment(1));
             s.cancel("A");
             s.prepare("A");
             EXPECT_EQ(s.status("A"), SongPreparer::Status::queued());
             s.allow(1);  // A's run notices the cancel before its second segment
             // B goes first although A was prepared again at once: the new request waits behind B,
             // and in the queue while its own old run ends.
             ASSERT_TRUE(s.waitFor("B running 0.000"));
             EXPECT_EQ(s.status("A"), SongPreparer::Status::queued());
         },
         {"A running 0.000", "B queued", "A none", "A queued", "B running 0.000", "B running 0.333",
          "B running 0.667", "B running 1.000", "B ready", "B reported", "A running 0.000", "B none",
          "A running 0.333", "A running 0.667", "A running 1.000", "A ready", "A reported", "A none"},
         7,
         {}},
        {"cancelled too late to stop, then prepared again: not separated twice",
         {"A"},
         [](SeparationScene& s) {
             s.prepare("A");
             s.allow(2);
             ASSERT_TRUE(s.waitForSegment(3));
             ASSERT_TRUE(s.waitFor("A running 0.667"));
             s.cancel("A");
             // Queues A again while its old run is in the last segment. That run ends as a
             // success, so the song no longer needs stems: the queued entry goes away and the
             // count stays at 3.
             s.prepare("A");
         },
         {"A running 0.000", "A running 0.333", "A running 0.667", "A none", "A queued", "A ready",
          "A reported", "A none"},
         3,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that logs, segment counts and files do not mix.
        SeparationScene scene(c.titles);
        c.script(scene);
        // An ASSERT inside a script returns from that lambda alone. Without this line the case
        // would go on from a state the script never reached.
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(scene.finishAll());
        EXPECT_EQ(scene.log, c.events);
        EXPECT_EQ(scene.model->started(), c.segments);
        if (c.check) c.check(scene);
    }
}

TEST(SongPreparer, QueuesOnlySongsThatNeedStemsAndOnlyOnce) {
    SeparationScene scene({"A", "B", "Ready", "Video", "Without recording"});
    Song ready = scene.song("Ready");
    ready.stemsReady = true;
    Song video = scene.song("Video");
    video.audioFileName.clear();
    video.youtubeID = "dQw4w9WgXcQ";
    Song bare = scene.song("Without recording");
    bare.audioFileName.clear();
    ASSERT_TRUE(scene.library->save(ready).ok());
    ASSERT_TRUE(scene.library->save(video).ok());
    ASSERT_TRUE(scene.library->save(bare).ok());
    // Saving the ready song has put "Ready ready" into the log; the comparison below starts from
    // here.
    scene.log.clear();

    scene.preparer->prepare(ready);
    scene.preparer->prepare(video);
    EXPECT_TRUE(scene.preparer->status().empty());
    EXPECT_FALSE(scene.preparer->isBusy());

    // A song without a recording and without a video is queued, and fails when its recording (the
    // song's folder itself) cannot be read.
    scene.preparer->prepare(bare);
    // The gate is still closed, yet the run ends: it fails at the recording, before a segment
    // reaches the network.
    ASSERT_TRUE(waitUntil([&] { return scene.preparer->status(bare.id) && !scene.preparer->isBusy(); }));
    EXPECT_EQ(scene.preparer->status(bare.id)->kind, SongPreparer::Status::Kind::failed);
    EXPECT_FALSE(scene.preparer->status(bare.id)->message.empty());

    scene.prepare("A");
    scene.prepare("B");
    scene.prepare("A");  // running: nothing changes
    scene.prepare("B");  // queued: nothing changes
    scene.preparer->prepare(bare);  // failed: queued again, behind B
    ASSERT_TRUE(scene.finishAll());
    // The message is taken from the last status and expected for both tries, so the second failure
    // has to read the same as the first.
    EXPECT_EQ(scene.log, (std::vector<std::string>{
                             "Without recording running 0.000", "Without recording failed: " +
                             scene.preparer->status(bare.id)->message,
                             "A running 0.000", "B queued", "Without recording queued",
                             "A running 0.333", "A running 0.667", "A running 1.000", "A ready", "A reported",
                             "A none", "B running 0.000", "B running 0.333", "B running 0.667", "B running 1.000",
                             "B ready", "B reported", "B none", "Without recording running 0.000",
                             "Without recording failed: " + scene.preparer->status(bare.id)->message}));
    // Three segments each for A and B; the two tries without a recording add none.
    EXPECT_EQ(scene.model->started(), 6);
}

TEST(SongPreparer, FailuresEndInFailedAndLeaveTheStemsAlone) {
    TemporaryFolder noModels;
    auto broken = std::make_shared<IdentitySeparationModel>(smallFourStems());
    // The network gives this error instead of stems. The status is expected to show the message by
    // itself, without the "onnxruntime" in front.
    broken->failure = makeError("onnxruntime", "the network ran out of memory");
    struct Case {
        const char* name;
        SeparationModelLoader loader;
        std::string recording;  // written over the recording when not empty
        std::string message;
    };
    const Case cases[] = {
        // Neither in the user's models folder nor among the resources: what to put where.
        {"no separation model",
         [&] { return bundledModels::separationModel(std::vector{paths::modelsFolder(), noModels.path()}); }, {},
         "put htdemucs_6s.onnx or htdemucs.onnx into ~/.local/share/Harmolade/Models."},
        {"a text file as the recording",
         [] { return Result<std::shared_ptr<StemSeparationModel>>(std::make_shared<IdentitySeparationModel>(smallFourStems())); },
         "Not a song at all.\n", "unsupported audio format"},
        {"the network fails", [&] { return Result<std::shared_ptr<StemSeparationModel>>(broken); }, {},
         "the network ran out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparationScene scene({"A"}, kThreeSegments, c.loader);
        // Has to come after the scene is built, since the scene writes a valid recording to the
        // same place.
        if (!c.recording.empty()) writeFile(scene.folder("A") / "original.caf", c.recording);
        writeFile(scene.folder("A") / "stems" / "drums.caf", "the stems of before");
        // The record is compared as text at the end: a failed run must not save the song at all.
        const auto before = readFile(scene.folder("A") / "song.json");
        scene.prepare("A");
        ASSERT_TRUE(scene.finishAll());
        EXPECT_EQ(scene.status("A"), SongPreparer::Status::failed(c.message));
        EXPECT_EQ(scene.log, (std::vector<std::string>{"A running 0.000", "A failed: " + c.message}));
        EXPECT_EQ(stemNames(scene.folder("A") / "stems"), (std::vector<std::string>{"drums.caf"}));
        EXPECT_EQ(readFile(scene.folder("A") / "stems" / "drums.caf"), "the stems of before");
        EXPECT_EQ(readFile(scene.folder("A") / "song.json"), before);
        EXPECT_TRUE(scene.catalog.recordings.empty());
    }
}

// The application quitting while a recording is separated: asked to stop before the recording is
// decoded or between segments, the run ends cancelled, the stems of before stay, no stems are put in
// place and the decode leaves nothing in the temporary folder.
TEST(SongPreparer, ARunAskedToStopLeavesTheStemsAsTheyWere) {
    TemporaryFolder folder;
    writeRecording(folder / "original.caf", kThreeSegments);
    writeFile(folder / "stems" / "drums.caf", "the stems of before");
    // The number of segments let through before the stop: 0 asks before the run begins, 1 while
    // the second segment is in the network.
    for (const int segmentsFirst : {0, 1}) {
        SCOPED_TRACE(segmentsFirst == 0 ? "before the decode" : "after a segment");
        auto model = std::make_shared<GatedSeparationModel>();
        std::stop_source stop;
        if (segmentsFirst == 0) stop.request_stop();
        model->allow(segmentsFirst);
        // Needs a thread of its own, as the run blocks at the gate while this one waits and asks
        // for the stop. A deferred call would not begin before get().
        auto run = std::async(std::launch::async, [&] {
            return SongPreparer::separate(folder / "original.caf", folder / "stems",
                                          [&] { return Result<std::shared_ptr<StemSeparationModel>>(model); }, {},
                                          stop.get_token());
        });
        if (segmentsFirst > 0) {
            // More started than allowed means that one segment is held inside, so the stop request
            // comes in the middle of it.
            ASSERT_TRUE(waitUntil([&] { return model->started() > segmentsFirst; }));
            stop.request_stop();
        }
        // The held segment cannot be interrupted. It has to pass before the run can look at the
        // stop token and get() can return.
        model->open();
        const auto outcome = run.get();
        ASSERT_FALSE(outcome.ok());
        EXPECT_TRUE(SeparationCancelled::matches(outcome.error())) << outcome.error().message;
        // Stopped beforehand, the network is not reached at all. Otherwise the held segment is
        // finished and no further one begins: 1 + 1 = 2.
        EXPECT_EQ(model->started(), segmentsFirst == 0 ? 0 : segmentsFirst + 1);
        EXPECT_EQ(stemNames(folder / "stems"), (std::vector<std::string>{"drums.caf"}));
        EXPECT_EQ(readFile(folder / "stems" / "drums.caf"), "the stems of before");
        const auto temporary = paths::privateTemporaryFolder();
        ASSERT_TRUE(temporary.ok());
        // The decoded recording is a .caf file in this folder while a run needs it, so one that is
        // still here was left by the run.
        for (const auto& entry : std::filesystem::directory_iterator(*temporary))
            EXPECT_NE(entry.path().extension(), ".caf") << "a decode was left: " << entry.path();
    }
}

TEST(SongPreparer, ResumePendingSeparatesInTitleOrderWithStemsAsLongAsTheRecordings) {
    // The application's own loading of the network, with the tiny four-source stand-in as the only
    // model among the resources.
    TemporaryFolder resources;
    fs::create_directories(resources / "Models");
    fs::copy_file(fs::path(HARMOLADE_TINY_MODELS_DIR) / "Models" / "htdemucs.onnx", resources / "Models" / "htdemucs.onnx");
    constexpr std::int64_t kFiveSeconds = 5 * 44100;
    // The titles are out of order on purpose. Delta and Echo are changed below into a song with
    // stems and a video, neither of which is pending.
    SeparationScene scene({"charlie", "Alpha", "bravo", "Delta", "Echo"}, kFiveSeconds,
                          [models = std::vector{resources / "Models"}] { return bundledModels::separationModel(models); });
    Song ready = scene.song("Delta");
    ready.stemsReady = true;
    Song video = scene.song("Echo");
    video.audioFileName.clear();
    video.youtubeID = "dQw4w9WgXcQ";
    ASSERT_TRUE(scene.library->save(ready).ok());
    ASSERT_TRUE(scene.library->save(video).ok());
    scene.log.clear();

    scene.preparer->resumePending();
    // The scene lists charlie first, and changes that shared one signal would be logged that way.
    // This order therefore shows the songs being queued one by one, by title.
    EXPECT_EQ(scene.log, (std::vector<std::string>{"Alpha running 0.000", "bravo queued", "charlie queued"}));
    ASSERT_TRUE(scene.finishAll());
    std::vector<std::string> started;
    // Keeps the starts alone and cuts each at its first space, "bravo running 0.000" to "bravo";
    // the titles must not contain spaces for this.
    for (const auto& event : scene.log)
        if (event.ends_with(" running 0.000")) started.push_back(event.substr(0, event.find(' ')));
    EXPECT_EQ(started, (std::vector<std::string>{"Alpha", "bravo", "charlie"}));
    for (const char* title : {"Alpha", "bravo", "charlie"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(scene.song(title).stemsReady);
        EXPECT_FALSE(scene.preparer->status(scene.ids.at(title)));
        EXPECT_EQ(stemNames(scene.folder(title) / "stems"),
                  (std::vector<std::string>{"bass.caf", "drums.caf", "other.caf", "vocals.caf"}));
        for (const auto& stem : kFourStems) {
            auto reader = StemFileReader::open(scene.folder(title) / "stems" / (stem + ".caf"));
            ASSERT_TRUE(reader.ok()) << stem;
            // As long as the recording to the frame, 5 * 44100 = 220500, with nothing padded or
            // cut off at the end.
            EXPECT_EQ(reader->frameCount(), kFiveSeconds) << stem;
        }
    }
    // Delta was merely marked as ready and has no stems on disk, so a folder here would mean that
    // it had been separated after all.
    EXPECT_FALSE(fs::exists(scene.folder("Delta") / "stems"));
    EXPECT_EQ(scene.catalog.recordings.size(), 3u);
}

TEST(SongPreparer, ASeparationModelPutIntoTheUsersFolderIsFoundByTheNextTry) {
    // The application's loader, with no model among the resources.
    TemporaryFolder resources;
    fs::create_directories(resources / "Models");
    // Points the resources at a folder whose Models is empty, so the first try can find a network
    // neither there nor in the user's folder.
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(resources.path().string()));
    SeparationScene scene({"A"}, kThreeSegments, bundledModels::separationLoader());
    scene.prepare("A");
    ASSERT_TRUE(scene.finishAll());
    EXPECT_EQ(scene.status("A"),
              SongPreparer::Status::failed("put htdemucs_6s.onnx or htdemucs.onnx into ~/.local/share/Harmolade/Models."));

    fs::create_directories(paths::modelsFolder());
    fs::copy_file(fs::path(HARMOLADE_TINY_MODELS_DIR) / "Models" / "htdemucs.onnx", paths::modelsFolder() / "htdemucs.onnx");
    // The same preparer with the same loader: the models are looked for again at each run, and a
    // failed song can be prepared again without further steps.
    scene.prepare("A");
    ASSERT_TRUE(scene.finishAll());
    EXPECT_FALSE(scene.status("A"));
    EXPECT_TRUE(scene.song("A").stemsReady);
    EXPECT_EQ(stemNames(scene.folder("A") / "stems"),
              (std::vector<std::string>{"bass.caf", "drums.caf", "other.caf", "vocals.caf"}));
    // The folder and the variable outlive this test within the process. A model left here would be
    // found by the case that expects none.
    fs::remove_all(paths::modelsFolder());
    qunsetenv("HARMOLADE_RESOURCES");
}

}  // namespace
