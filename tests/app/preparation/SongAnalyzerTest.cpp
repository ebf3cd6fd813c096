// The analysis queue: which songs are analysed and which records are loaded, the order of jobs,
// failures, and passes made when the library or the account changes; the job and its mono read.

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

#include <QLoggingCategory>
#include <gtest/gtest.h>

#include "app/preparation/BundledModels.h"
#include "core/analysis/ChordAnalysis.h"
#include "shared/AppPaths.h"
#include "tests/app/preparation/AnalysisScene.h"
#include "tests/support/TestStems.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Reply = FakeHttpServer::Reply;

namespace {

// Keeps the messages of one logging category while it lives.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        std::string text;
    };

    // One capture at a time: the instance puts itself in a static pointer. It does so before the
    // handler is installed, so the first message already finds its capture.
    explicit LogCapture(const char* category) : category_(category) {
        current_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Undoes the constructor in reverse: Qt gets the earlier handler back before the pointer is
    // cleared.
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    // Returns a copy made under the lock, so a test can look through it while other threads go on
    // logging.
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Static because Qt takes a plain function pointer. Messages of other categories are dropped
    // while the capture lives, not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        LogCapture* self = current_;
        // The category is tested for null first because comparing a std::string with a null
        // pointer is undefined.
        if (self && context.category && self->category_ == context.category) {
            std::lock_guard lock(self->mutex_);
            self->lines_.push_back({type, message.toStdString()});
        }
    }

    static inline LogCapture* current_ = nullptr;
    std::string category_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// Six songs cover the cases a pass has to tell apart: A has no record, B a current one, C one of
// another version, D an unreadable one, and E and F have no recording. A, C and D are analysed, B
// is only loaded, and E and F are left alone.
TEST(SongAnalyzer, LoadsCurrentRecordsAndAnalysesEverySongWithARecordingThatLacksOne) {
    AnalysisScene scene;
    scene.add("A");
    scene.add("B");
    scene.add("C");
    scene.add("D");
    scene.add("E", -1);  // no recording
    Song video = scene.add("F", -1);
    video.youtubeID = "dQw4w9WgXcQ";
    scene.save(video);
    const SongAnalysis stored({9.0}, {9.0}, {}, 0.0);
    ASSERT_TRUE(writeSongAnalysis(scene.record("B"), stored).ok());
    SongAnalysis newer = stored;
    // One above the version the analyzer writes. The record parses, but it counts as missing and
    // is replaced by one of version 1, as checked below.
    newer.version = 2;
    ASSERT_TRUE(writeSongAnalysis(scene.record("C"), newer).ok());
    // JSON cut off inside the beats array: the file exists but cannot be read, so existence alone
    // must not count as having a record.
    writeFile(scene.record("D"), "{\"version\": 1, \"beats\": [");
    const std::string storedText = readFile(scene.record("B"));

    auto& analyzer = scene.start();
    ASSERT_TRUE(scene.finishAll());

    EXPECT_EQ(scene.analysed(), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_TRUE(analyzer.status().empty());
    // The text is compared too, because a rewrite with equal values would pass the comparison of
    // analyses.
    EXPECT_EQ(readFile(scene.record("B")), storedText);
    ASSERT_NE(analyzer.analysis(scene.id("B")), nullptr);
    EXPECT_EQ(*analyzer.analysis(scene.id("B")), stored);
    for (const char* title : {"A", "C", "D"}) {
        SCOPED_TRACE(title);
        const auto written = readSongAnalysis(scene.record(title));
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written->version, 1);
        ASSERT_NE(analyzer.analysis(scene.id(title)), nullptr);
        EXPECT_EQ(*analyzer.analysis(scene.id(title)), *written);
    }
    EXPECT_EQ(analyzer.analysis(scene.id("E")), nullptr);
    EXPECT_FALSE(fs::exists(scene.record("E")));
    // A, B, C and D; the two songs without a recording have no entry.
    EXPECT_EQ(analyzer.analyses().size(), 4u);

    // Later passes leave them be; a record deleted from disk is made again; a removed song's record
    // leaves memory.
    fs::remove(scene.record("A"));
    // The removal changes the library and so sets off the pass that also finds A's record gone.
    // Afterwards A, C and D remain in memory, which makes three.
    ASSERT_TRUE(scene.library->remove(scene.song("B")));
    ASSERT_TRUE(scene.finishAll());
    EXPECT_EQ(scene.analysed(), (std::vector<std::string>{"A", "C", "D", "A"}));
    EXPECT_EQ(analyzer.analysis(scene.id("B")), nullptr);
    EXPECT_EQ(analyzer.analyses().size(), 3u);
}

TEST(SongAnalyzer, RunsOneJobAtATimeInQueueOrderWithPrioritizeAndRetry) {
    AnalysisScene scene;
    for (const char* title : {"A", "B", "C", "D", "E"}) scene.add(title);
    // The fake picks the recordings to fail by their length in frames: 441 * 2 = 882 is B's, just
    // as 22050 stands for short.caf in a later test.
    scene.analysis.failFor({441 * 2});  // B
    LogCapture log("org.harmolade.Harmolade.analysis");
    auto& analyzer = scene.start();

    // A now waits at the gate and stays there until the test allows a step, so the status and the
    // queue below cannot change by themselves.
    ASSERT_TRUE(waitUntil([&] { return scene.analysis.gate.started() == 1; }));
    EXPECT_EQ(analyzer.status(scene.id("A")), SongAnalyzer::Status::running);
    EXPECT_EQ(scene.queued(), (std::vector<std::string>{"B", "C", "D", "E"}));

    // Moves D to the front of the waiting songs; A, which is running, is not interrupted.
    analyzer.prioritize(scene.id("D"));
    EXPECT_EQ(scene.queued(), (std::vector<std::string>{"D", "B", "C", "E"}));
    analyzer.prioritize(scene.id("D"));  // already first
    analyzer.prioritize(scene.id("A"));  // running
    analyzer.prioritize(Uuid::random());  // not queued
    EXPECT_EQ(scene.queued(), (std::vector<std::string>{"D", "B", "C", "E"}));
    analyzer.retry(scene.id("A"));  // running
    analyzer.retry(scene.id("C"));  // queued
    EXPECT_EQ(scene.queued(), (std::vector<std::string>{"D", "B", "C", "E"}));

    // B fails; the next song starts at once, and the failure is logged.
    scene.analysis.gate.allow(3);  // A, D, B
    // Steps 1 to 3 are A, D and B and may pass; step 4 is C, which waits. As only one job runs at
    // a time, C reaching the gate means that B's failure has already been dealt with.
    ASSERT_TRUE(waitUntil([&] { return scene.analysis.gate.started() == 4; }));
    EXPECT_EQ(analyzer.status(scene.id("B")), SongAnalyzer::Status::failed);
    EXPECT_FALSE(analyzer.failureAdvice(scene.id("B"))) << "only a missing network file has advice";
    EXPECT_EQ(analyzer.status(scene.id("C")), SongAnalyzer::Status::running);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
    EXPECT_EQ(lines[0].text, "analysis failed: the chord network gave up");

    // A pass never queues a failed song again; retry puts it at the end.
    scene.save(scene.song("A"));
    // Gives the pass set off by the save time to run; without it the status would be checked
    // before anything could have queued B again.
    spinEvents(20ms);
    EXPECT_EQ(analyzer.status(scene.id("B")), SongAnalyzer::Status::failed);
    // Cleared before the retry, so that B succeeds the second time.
    scene.analysis.failFor({});
    analyzer.retry(scene.id("B"));
    EXPECT_EQ(analyzer.status(scene.id("B")), SongAnalyzer::Status::queued);
    // C is still held at the gate and therefore not in the queue, which leaves E and, behind it,
    // the retried B.
    EXPECT_EQ(scene.queued(), (std::vector<std::string>{"E", "B"}));

    ASSERT_TRUE(scene.finishAll());
    // B appears twice because a failed attempt counts as analysed too: third after D was moved
    // ahead, and last after its retry.
    EXPECT_EQ(scene.analysed(), (std::vector<std::string>{"A", "D", "B", "C", "E", "B"}));
    EXPECT_TRUE(analyzer.status().empty());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(SongAnalyzer, DropsAQueuedSongRemovedBeforeItsTurnAndKeepsNothingOfOneRemovedWhileRunning) {
    AnalysisScene scene;
    for (const char* title : {"A", "B", "C"}) scene.add(title);
    auto& analyzer = scene.start();
    ASSERT_TRUE(waitUntil([&] { return scene.analysis.gate.started() == 1; }));

    // A is held at the gate, so it is certain that the removal comes before its job ends.
    ASSERT_TRUE(scene.library->remove(scene.song("A")));  // running
    ASSERT_TRUE(scene.library->remove(scene.song("B")));  // queued
    ASSERT_TRUE(scene.finishAll());
    // A is listed because its networks did run, though its result is then discarded; B was dropped
    // before its turn and does not appear.
    EXPECT_EQ(scene.analysed(), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(analyzer.status().empty());
    EXPECT_EQ(analyzer.analysis(scene.id("A")), nullptr);
    ASSERT_NE(analyzer.analysis(scene.id("C")), nullptr);
}

TEST(SongAnalyzer, ASignInOrSignOutRunsAPassAndForgetsTheAskedLookups) {
    AnalysisScene scene(true);
    Song video = scene.add("Video", -1);
    // With no recording to analyse, the pass asks the chart service about the video instead, so
    // the number of look-ups shows how often a pass asked afresh.
    video.youtubeID = "dQw4w9WgXcQ";
    scene.save(video);
    scene.start();
    spinEvents(20ms);
    EXPECT_EQ(scene.charts.callNames(), (std::vector<std::string>{"lookup dQw4w9WgXcQ"}));  // the account at creation counts once

    const auto account = [](const char* id, const char* email) {
        return Reply::json(QByteArray(R"({"account":{"id":")") + id + R"(","email":")" + email +
                           R"("},"experiments":{}})");
    };
    // Waits for the answer, then runs the event loop a little longer so that a pass set off by the
    // account change can make its look-up. The reply has to be enqueued before this is called.
    const auto refresh = [&] {
        auto done = scene.account->refresh();
        ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
        spinEvents(20ms);
    };
    scene.server.enqueue(account(AnalysisScene::kAccountB, "b@b.c"));
    refresh();  // signed in as another account
    // A pass alone would not add a look-up for a video already asked about; the second one shows
    // that the list of asked videos was emptied.
    EXPECT_EQ(scene.charts.callNames().size(), 2u);
    // Only the email differs. The id is the same, so this is no new sign-in and the count stays at
    // 2.
    scene.server.enqueue(account(AnalysisScene::kAccountB, "new@b.c"));
    refresh();  // the same account again
    EXPECT_EQ(scene.charts.callNames().size(), 2u);
    // The 401 ends the session, and that change also forgets the asked look-ups: the third and
    // last one follows.
    scene.server.enqueue(Reply::json(R"({"error":"expired"})", 401));
    refresh();  // signed out
    EXPECT_FALSE(scene.account->account());
    EXPECT_EQ(scene.charts.callNames(),
              (std::vector<std::string>{"lookup dQw4w9WgXcQ", "lookup dQw4w9WgXcQ", "lookup dQw4w9WgXcQ"}));
}

// The application quitting while a song is analysed: whether the stop comes before the recording is
// read or while the networks run (and take no notice of it), no record is written, so the song is
// analysed again at the next start.
TEST(SongAnalyzer, AJobAskedToStopWritesNoRecord) {
    TemporaryFolder folder;
    writeRecording(folder / "short.caf", 22050);
    struct Case {
        const char* name;
        bool whileRunning;
    };
    for (const Case& each : {Case{"before the recording is read", false}, Case{"while the networks run", true}}) {
        SCOPED_TRACE(each.name);
        FakeAnalysis analysis;
        std::stop_source stop;
        // Requested before the job is launched, so the token is already set when the job first
        // looks at it.
        if (!each.whileRunning) stop.request_stop();
        // On a thread of its own, because the job blocks at the gate while this thread waits for
        // it to get there and then asks it to stop.
        auto job = std::async(std::launch::async, [&] {
            return SongAnalyzer::analyze(folder / "short.caf", folder / "analysis.json", analysis.loader(), stop.get_token());
        });
        if (each.whileRunning) {
            ASSERT_TRUE(waitUntil([&] { return analysis.gate.started() == 1; }));
            stop.request_stop();
        }
        // Lets the fake networks finish normally in the second case, so the job has to notice the
        // stop after they return and before it writes.
        analysis.gate.open();
        const auto outcome = job.get();
        ASSERT_FALSE(outcome.ok());
        EXPECT_TRUE(ChordAnalysis::isStopped(outcome.error())) << outcome.error().message;
        // Zero shows that an early stop keeps the networks from running at all; one shows that the
        // late stop came after they had begun.
        EXPECT_EQ(analysis.analysed().size(), each.whileRunning ? 1u : 0u);
        EXPECT_FALSE(std::filesystem::exists(folder / "analysis.json"));
    }
}

TEST(SongAnalyzer, TheJobReadsMonoWritesTheRecordAndGivesTheDuration) {
    TemporaryFolder folder;
    // More than one block of 1,048,576 frames, with a pattern that shows where each frame went.
    const std::int64_t frames = SongAnalyzer::kMonoBlock + 1000;
    {
        // The enclosing block destroys the writer and frees the samples before the file is read
        // back.
        auto writer = StemFileWriter::create(folder / "ramp.caf", StemFormat{44100, 2});
        ASSERT_TRUE(writer.ok());
        std::vector<float> samples;
        samples.reserve(static_cast<std::size_t>(2 * frames));
        for (std::int64_t i = 0; i < frames; ++i)
            samples.insert(samples.end(), {static_cast<float>(i % 1000) / 1000.0F, 0.5F});
        ASSERT_TRUE(writer->appendInterleaved(samples).ok());
        ASSERT_TRUE(writer->finish().ok());
    }
    auto mono = SongAnalyzer::loadMono(folder / "ramp.caf");
    ASSERT_TRUE(mono.ok()) << mono.error().message;
    ASSERT_EQ(static_cast<std::int64_t>(mono->size()), frames);
    // Counted instead of checked one by one, so that a fault gives one message and not up to a
    // million.
    std::int64_t wrong = 0;
    // Mono is the mean of both channels. The second block starts at frame 1,048,576, where the
    // left channel is 0.576 and the right 0.5, so 0.538 is expected; a frame lost or repeated at
    // the border would shift the ramp and show up here.
    for (std::int64_t i = 0; i < frames; ++i)
        if (std::abs((*mono)[static_cast<std::size_t>(i)] - (static_cast<float>(i % 1000) / 1000.0F + 0.5F) * 0.5F) > 1e-6F) ++wrong;
    EXPECT_EQ(wrong, 0);

    // A recording without frames is valid input: it gives an empty result, not an error, and a
    // duration of 0 further down.
    writeRecording(folder / "silence.caf", 0);
    auto empty = SongAnalyzer::loadMono(folder / "silence.caf");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());

    FakeAnalysis analysis;
    // Opened for good, because the jobs below run on this thread and nobody else could let them
    // through.
    analysis.gate.open();
    auto job = SongAnalyzer::analyze(folder / "silence.caf", folder / "silence.json", analysis.loader());
    ASSERT_TRUE(job.ok()) << job.error().message;
    EXPECT_EQ(job->duration, 0.0);
    writeRecording(folder / "short.caf", 22050);
    job = SongAnalyzer::analyze(folder / "short.caf", folder / "analysis.json", analysis.loader());
    ASSERT_TRUE(job.ok());
    // 22050 frames at 44,100 Hz are half a second.
    EXPECT_DOUBLE_EQ(job->duration, 0.5);
    EXPECT_EQ(readSongAnalysis(folder / "analysis.json").value(), job->analysis);

    // A failure writes nothing and leaves the old record; a missing network fails before any decoding.
    const std::string before = readFile(folder / "analysis.json");
    // The length of short.caf, so the same recording that has just succeeded now fails.
    analysis.failFor({22050});
    EXPECT_FALSE(SongAnalyzer::analyze(folder / "short.caf", folder / "analysis.json", analysis.loader()).ok());
    EXPECT_EQ(readFile(folder / "analysis.json"), before);
    // The user is told every file that is missing and the folder of their own to put it in.
    const struct {
        const char* present;  // among the resources
        const char* advice;
    } missingCases[] = {
        {nullptr, "put beat_this.onnx and chordnet.onnx into ~/.local/share/Harmolade/Models."},
        {"beat_this.onnx", "put chordnet.onnx into ~/.local/share/Harmolade/Models."},
        {"chordnet.onnx", "put beat_this.onnx into ~/.local/share/Harmolade/Models."},
    };
    for (const auto& c : missingCases) {
        SCOPED_TRACE(c.present ? c.present : "neither");
        TemporaryFolder resources;
        // With no file named, the resources folder stays empty and both networks are missing.
        if (c.present) fs::copy_file(fs::path(HARMOLADE_TINY_MODELS_DIR) / "Models" / c.present, resources / c.present);
        // Both folders are searched, so the expected advice relies on the models folder holding
        // neither file during the test.
        const auto noNetworks = [&] {
            return bundledModels::analysisModels(std::vector{paths::modelsFolder(), resources.path()});
        };
        // This recording does not exist. An error about the networks, not about the file, proves
        // that they are loaded before the recording is opened.
        auto missing = SongAnalyzer::analyze(folder / "missing.caf", folder / "analysis.json", noNetworks);
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error(), makeError(bundledModels::kMissingModelDomain, c.advice));
        EXPECT_EQ(bundledModels::missingModelAdvice(missing.error()), c.advice);
    }
    // Here the networks load, so the job gets as far as the recording and the error comes from
    // reading it.
    writeFile(folder / "notes.txt", "Not a song at all.\n");
    auto text = SongAnalyzer::analyze(folder / "notes.txt", folder / "analysis.json", analysis.loader());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message, "unsupported audio format");
}

TEST(SongAnalyzer, TheApplicationsNetworksAnalyseARecordingThroughTheJob) {
    TemporaryFolder folder;
    // Noise bursts every half second, which the tiny beat network takes for beats.
    writeMonoStem(folder / "bursts.caf", burstsAt(4.0, evenTimes(8, 0.25, 0.5)));
    const fs::path models = fs::path(HARMOLADE_TINY_MODELS_DIR) / "Models";
    auto job = SongAnalyzer::analyze(folder / "bursts.caf", folder / "analysis.json",
                                     [&] { return bundledModels::analysisModels(std::vector{models}); });
    ASSERT_TRUE(job.ok()) << job.error().message;
    EXPECT_DOUBLE_EQ(job->duration, 4.0);
    EXPECT_EQ(job->analysis.version, SongAnalysis::currentVersion);
    // Only the presence of beats and chords is checked, not their values, which depend on the tiny
    // networks.
    EXPECT_FALSE(job->analysis.beats.empty());
    EXPECT_FALSE(job->analysis.chords.empty());
    EXPECT_EQ(readSongAnalysis(folder / "analysis.json").value(), job->analysis);
}

// A network file that is there but does not fit: the song's failure names the file and what did not
// fit, as the chord status then shows it, and the log says the same.
TEST(SongAnalyzer, AnIllFittingNetworkFileIsNamedWithWhatDidNotFit) {
    const fs::path tiny = fs::path(HARMOLADE_TINY_MODELS_DIR) / "Models";
    const struct {
        const char* file;    // put in place of the one named
        const char* inPlaceOf;
    } cases[] = {
        {"beat_this.onnx", "chordnet.onnx"},
        {"chordnet.onnx", "beat_this.onnx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inPlaceOf);
        AnalysisScene scene;
        scene.add("A");
        TemporaryFolder models;
        // Both names exist in the folder, but one holds the other network: in the first case
        // chordnet.onnx contains the beat network. The std::string makes the comparison one of
        // text, not of pointers.
        for (const char* name : {"beat_this.onnx", "chordnet.onnx"})
            fs::copy_file(tiny / (name == std::string(c.inPlaceOf) ? c.file : name), models / name);
        LogCapture log("org.harmolade.Harmolade.analysis");
        auto& analyzer = scene.start([folders = std::vector{models.path()}] { return bundledModels::analysisModels(folders); });
        // Real network files are loaded here instead of the fake, so the wait is given 30 seconds.
        ASSERT_TRUE(waitUntil([&] { return analyzer.status(scene.id("A")) == SongAnalyzer::Status::failed; }, 30s));

        const auto advice = analyzer.failureAdvice(scene.id("A"));
        ASSERT_TRUE(advice.has_value()) << "the user is told nothing about " << c.inPlaceOf;
        const std::string named = std::string("ill-fitting model ") + c.inPlaceOf + ": ";
        EXPECT_TRUE(advice->starts_with(named)) << *advice;
        // More than ten characters have to follow the prefix, so a message that names only the
        // file does not pass.
        EXPECT_GT(advice->size(), named.size() + 10) << "what did not fit is missing: " << *advice;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "analysis failed: " + *advice);
    }
}

}  // namespace
