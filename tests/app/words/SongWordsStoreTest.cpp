// The words store: automatic transcription in library order, the rescan's rules, requests in a
// chosen language, removal of words and the automatic setting turned off.

#include "app/words/SongWordsStore.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/words/WordsSettings.h"
#include "tests/app/words/WordsStoreFixture.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WordsStoreFixture;
using test::spokenAs;
using test::wordsRecord;
using Status = SongWordsStore::Status;
using Entry = SongWordsStore::QueueEntry;

// Picks the recorded capture calls with this event name and copies their properties, keeping the
// order in which they were sent, so an index into the result stands for the n-th such event.
std::vector<AnalyticsProperties> captured(const WordsStoreFixture& f, const std::string& event) {
    std::vector<AnalyticsProperties> found;
    for (const auto& call : f.analytics.sink->calls())
        if (call.kind == test::RecordingAnalyticsSink::Call::Kind::capture && call.name == event) found.push_back(call.properties);
    return found;
}

// The song whose job runs, then the waiting songs: everything the store means to transcribe.
std::vector<Uuid> scheduled(const SongWordsStore& store) {
    std::vector<Uuid> ids;
    // The running song is no longer in queue(), so it is added by hand; otherwise the first song a
    // rescan starts would be missing from the list.
    if (store.running()) ids.push_back(*store.running());
    for (const Uuid& id : store.queue()) ids.push_back(id);
    return ids;
}

// Holds the first job inside its pass to look at the running song and the queue, then lets all
// three jobs run and checks the engine calls, the files, the records in memory and the events.
TEST(SongWordsStore, TranscribesEverySongAutomaticallyOneAtATimeInLibraryOrder) {
    WordsStoreFixture f;
    const Uuid a = f.song("Song A").id, b = f.song("Song B").id, c = f.song("Song C").id;
    // Each song starts with a fix, so that the check near the end can show that a finished job
    // clears the fixes made for earlier words.
    for (const char* title : {"Song A", "Song B", "Song C"})
        f.change(title, [](Song& s) { s.wordFixes = std::vector<WordFix>{{1.0, "hi"}}; });
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    f.maskedAnswer = spokenAs({"oh", "s***", "it", "rains"});
    // With no pass allowed, the first job stops inside the engine, and the running song and the
    // queue hold still while they are examined.
    f.passesAllowed = 0;
    SongWordsStore& store = f.makeStore();

    ASSERT_TRUE(f.waitForPasses(1));
    EXPECT_EQ(store.running(), a);
    // A waiting song has no status; the queue alone tells that it waits. The empty language in
    // each entry below marks it as queued automatically, not by a request.
    EXPECT_EQ(store.status(), (std::map<Uuid, Status>{{a, Status::running}}));
    EXPECT_EQ(store.queueEntries(), (std::deque<Entry>{{b, std::nullopt}, {c, std::nullopt}}));
    // Moving Song C ahead of Song B makes the order of the passes A, C, B, which the list of files
    // below confirms.
    store.moveToFront(c);
    EXPECT_EQ(store.queue(), (std::vector<Uuid>{c, b}));
    // The clock moves while Song A's pass is held, so these 2.5 seconds belong to its job alone;
    // the later jobs run with the clock standing still.
    f.scheduler.advance(2500ms);  // the first pass takes 2.5 s
    // An allowance this large lifts the gate for the rest of the test.
    f.passesAllowed = 1 << 20;
    f.settle();

    std::vector<fs::path> files;
    for (const auto& call : f.engine->allCalls()) {
        files.push_back(call.file);
        EXPECT_TRUE(call.masked);
        EXPECT_EQ(call.locale, "en-US");
    }
    // The rescans that the jobs' own saves caused queued nobody again.
    EXPECT_EQ(files, (std::vector<fs::path>{f.library->folder(a) / "stems/vocals.caf", f.library->folder(c) / "stems/vocals.caf",
                                            f.library->folder(b) / "stems/vocals.caf"}));
    EXPECT_TRUE(store.status().empty());
    EXPECT_TRUE(store.queue().empty());
    EXPECT_FALSE(store.running());
    for (const char* title : {"Song A", "Song B", "Song C"}) {
        const auto written = f.readWordsFile(title);
        ASSERT_TRUE(written) << title;
        EXPECT_EQ(*written, wordsRecord({"oh", "s***", "it", "rains"})) << title;
        ASSERT_NE(store.words(f.song(title).id), nullptr);
        EXPECT_EQ(*store.words(f.song(title).id), *written);
        EXPECT_FALSE(f.song(title).wordFixes) << title;
    }
    // The events follow the order of the jobs: Song A, Song C, Song B.
    const auto events = captured(f, "words_written_down");
    ASSERT_EQ(events.size(), 3U);
    // The four words are those of the masked answer, and the one masked word among them is "s***".
    AnalyticsProperties first{{"ok", true},          {"words", std::int64_t{4}},       {"language", std::string("en-US")},
                              {"masked", std::int64_t{1}}, {"automatic", true}, {"seconds", 2.5},
                              {"environment", std::string("production")}};
    EXPECT_EQ(events[0], first);
    // The last job differs from the first in its duration alone, since the clock did not move
    // during it.
    first["seconds"] = 0.0;
    EXPECT_EQ(events[2], first);
}

// Each song of the library is in one state; each case sets the two settings and says whether speech
// is available. The rescan queues, in library order, exactly the songs listed.
TEST(SongWordsStore, RescanQueuesBySettingsAndSongState) {
    const std::vector<std::string> titles = {"A ready", "B unprepared", "C removed", "D kept",
                                             "E words", "F hiding", "G failed", "H old file"};
    struct Case {
        // The raw text of the setting, so that the cases can also try an empty value and "On";
        // neither queues anything, as the match is exact.
        QString automatic;
        bool swearWords;
        bool speech;
        std::vector<std::string> queued;
    };
    // Take the second case: A has no words, D's removal flag is false and H's record has another
    // version, so the automatic rule queues them, and F joins by the swear-word rule. B has no
    // stems ready, C's words were removed, E has words that hide nothing and G has failed, so
    // these four stay out.
    const std::vector<Case> cases = {
        {"on", false, true, {"A ready", "D kept", "H old file"}},
        {"on", true, true, {"A ready", "D kept", "F hiding", "H old file"}},
        {"off", false, true, {}},
        {"off", true, true, {"F hiding"}},
        {"", false, true, {}},
        {"On", false, true, {}},
        {"on", false, false, {}},
        // The swear-word rule looks at neither the automatic setting nor the system.
        {"on", true, false, {"F hiding"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.automatic.toStdString() + (c.swearWords ? " swear words" : "") + (c.speech ? "" : " no speech"));
        // Each case gets a fixture and a store of its own, so no failure or queue entry carries
        // over from the case before.
        WordsStoreFixture f(titles);
        f.change("B unprepared", [](Song& s) { s.stemsReady = false; });
        f.change("C removed", [](Song& s) { s.wordsRemoved = true; });
        f.change("D kept", [](Song& s) { s.wordsRemoved = false; });
        // These two records differ in what counts for the swear-word rule: the first hides
        // nothing, while the second has the masked word "s***".
        f.writeWordsFile("E words", wordsRecord({"plain", "words"}));
        f.writeWordsFile("F hiding", wordsRecord({"oh", "s***"}));
        SongWords old = wordsRecord({"old"});
        old.version = 2;
        f.writeWordsFile("H old file", old);
        SongWordsStore& store = f.makeStore(c.speech);
        // The automatic setting is not written yet, so this first rescan reads the words files
        // without queueing a song.
        f.settle();
        // A failure needs a job that runs, so it can be set up only with speech. Without speech G
        // stays a plain song without words, which the two cases concerned do not queue either.
        if (c.speech) {
            store.transcribe(f.song("G failed"), "de-DE");  // no German here: the job fails
            f.settle();
            ASSERT_EQ(store.status(f.song("G failed").id), Status::failed);
        }

        // Closed before the rescan, so that the first queued job stays running and no song drops
        // out of the list before it is compared.
        f.passesAllowed = 0;
        f.settings.setValue(keys::wordsAutomatic, c.automatic);
        f.settings.setValue(keys::wordsSwearWords, c.swearWords);
        // Both settings are in place before this call. The check follows with no settle between,
        // so the songs have to be queued by the time the call returns.
        store.automaticChanged();

        std::vector<Uuid> expected;
        for (const std::string& title : c.queued) expected.push_back(f.song(title).id);
        // With speech the first of these songs is already running and the others wait; without
        // speech they all wait. The helper joins both, so one list of expected songs serves either
        // way.
        EXPECT_EQ(scheduled(store), expected);
        // Words files are read whether or not speech is available; a record of another version is none.
        EXPECT_EQ(store.words().size(), 2U);
        EXPECT_NE(store.words(f.song("E words").id), nullptr);
        EXPECT_NE(store.words(f.song("F hiding").id), nullptr);
    }
}

TEST(SongWordsStore, ReplacesAWordsFileOfAnotherVersionWithItsJob) {
    WordsStoreFixture f({"Old"});
    SongWords old = wordsRecord({"old"});
    // Any version but the current one makes the record count as no words, so the automatic rule
    // takes the song although it has a words file.
    old.version = 2;
    f.writeWordsFile("Old", old);
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    SongWordsStore& store = f.makeStore();
    f.settle();

    // The two words are the fixture's own answer, as this test sets none; the job has written them
    // over the old file as a record of version 1.
    EXPECT_EQ(f.readWordsFile("Old"), wordsRecord({"hello", "there"}));
    ASSERT_NE(store.words(f.song("Old").id), nullptr);
    EXPECT_EQ(store.words(f.song("Old").id)->version, 1);
}

TEST(SongWordsStore, BadWordsFilesAreNoWordsSilentlyAndStayUntilAJobFinishes) {
    // Besides text that is no JSON at all, the list has JSON of the wrong shape: words as a
    // string, a start time as a string, the version as a string, and an array at the top. The text
    // with version 3 has the right types but a version that is not accepted.
    const std::vector<std::string> texts = {
        "",
        "not json",
        "\xff\xfe{\"version\":1}",
        R"({"version":1,"words":"hello","locale":"en-US"})",
        R"({"version":1,"words":[{"text":"a","start":"0","end":1,"phraseStart":true}],"locale":"en-US"})",
        R"({"version":"1","words":[],"locale":"en-US"})",
        R"({"version":3,"words":[],"locale":"en-US"})",
        R"([1, 2, 3])",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WordsStoreFixture f({"Bad"});
        f.writeWordsText("Bad", text);
        // Both passes fail, so the job started further down cannot replace the bad file, and the
        // last check can compare its text.
        f.unmaskedAnswer = f.maskedAnswer = Error{"AudioFileDecoder", 2, "unsupported audio format"};
        // Starts collecting before the store exists, so that a warning given while the store first
        // reads the file would be caught too.
        test::CollectedWarnings warnings;
        SongWordsStore& store = f.makeStore();
        f.settle();
        EXPECT_TRUE(store.words().empty());
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
        // A failed job leaves the file as it was.
        f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
        // The bad file counts as no words, so the rescan queues the song like one that was never
        // transcribed, and the job then fails on the decoding error.
        store.automaticChanged();
        f.settle();
        EXPECT_EQ(store.status(f.song("Bad").id), Status::failed);
        EXPECT_EQ(test::readFile(f.wordsFile("Bad")), text);
    }
}

TEST(SongWordsStore, ADeletedWordsFileDropsItsRecordAtTheNextRescan) {
    WordsStoreFixture f({"Gone"});
    f.writeWordsFile("Gone", wordsRecord({"still", "here"}));
    SongWordsStore& store = f.makeStore();
    f.settle();
    ASSERT_NE(store.words(f.song("Gone").id), nullptr);

    fs::remove(f.wordsFile("Gone"));
    // The file was removed behind the store's back. Loading the library again brings on the rescan
    // that finds it missing and drops the record from memory.
    f.library->load();
    f.settle();
    EXPECT_TRUE(store.words().empty());

    // With automatic transcription on, the song is then transcribed again.
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    // The setting stays unwritten until here, so that the loss of the record and the new
    // transcription are checked one after the other.
    store.automaticChanged();
    f.settle();
    EXPECT_EQ(f.readWordsFile("Gone"), wordsRecord({"hello", "there"}));
}

// Sets up one song of each kind before the list is emptied: Song A has failed, Song B is running,
// and Song C has words and waits in the queue.
TEST(SongWordsStore, AnEmptySongListEmptiesWordsAndQueueButNotStatuses) {
    WordsStoreFixture f;
    f.writeWordsFile("Song C", wordsRecord({"c", "words"}));
    SongWordsStore& store = f.makeStore();
    f.settle();
    const Uuid a = f.song("Song A").id, b = f.song("Song B").id;
    // The fixture's engine has no German, so this request is a quick way to a failed status.
    store.transcribe(f.song("Song A"), "de-DE");
    f.settle();
    ASSERT_EQ(store.status(a), Status::failed);
    // Closed only after Song A's failure has settled, so that Song B is held in its pass and Song
    // C has to wait behind it.
    f.passesAllowed = 0;
    store.transcribe(f.song("Song B"), "en-US");
    store.transcribe(f.song("Song C"), "en-US");
    ASSERT_EQ(store.running(), b);
    ASSERT_EQ(store.queue().size(), 1U);

    // Song C loses its record and its place in the queue, while the failure of Song A and the
    // running state of Song B outlast the empty list.
    store.update({});
    EXPECT_TRUE(store.words().empty());
    EXPECT_TRUE(store.queue().empty());
    EXPECT_EQ(store.status(), (std::map<Uuid, Status>{{a, Status::failed}, {b, Status::running}}));
}

TEST(SongWordsStore, TranscribeQueuesFirstInTheChosenLanguage) {
    WordsStoreFixture f;
    const Uuid a = f.song("Song A").id, b = f.song("Song B").id, c = f.song("Song C").id;
    // The removal flag keeps Song C out of the automatic queue, so its later entry can come from
    // nothing but the request.
    f.change("Song C", [](Song& s) { s.wordsRemoved = true; });
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    f.passesAllowed = 0;
    SongWordsStore& store = f.makeStore();
    ASSERT_TRUE(f.waitForPasses(1));
    ASSERT_EQ(store.running(), a);
    ASSERT_EQ(store.queue(), std::vector<Uuid>{b});

    // The song whose job runs: nothing happens.
    int queueChanges = 0;
    // Connected after the first rescan, so the counter starts at zero and sees only what the
    // requests change.
    QObject::connect(&store, &SongWordsStore::queueChanged, [&] { ++queueChanges; });
    // The request is dropped even though it names another language than the one the job runs in;
    // it is not kept for later either.
    store.transcribe(f.song("Song A"), "en-GB");
    EXPECT_EQ(queueChanges, 0);
    EXPECT_EQ(store.queue(), std::vector<Uuid>{b});

    // An earlier automatic entry gives way to the chosen language, at the front.
    store.transcribe(f.song("Song B"), QLocale(QStringLiteral("en_GB")));
    EXPECT_EQ(store.queueEntries(), (std::deque<Entry>{{b, "en-GB"}}));

    // A removal of the song's words is forgotten (the flag absent, not false).
    store.transcribe(f.song("Song C"), "en-US");
    EXPECT_EQ(store.queueEntries(), (std::deque<Entry>{{c, "en-US"}, {b, "en-GB"}}));
    EXPECT_FALSE(f.stored(c).wordsRemoved.has_value());
    // The text of the file is searched as well, so the key itself must be gone and not merely read
    // back as absent.
    EXPECT_EQ(f.songJsonText("Song C").find("wordsRemoved"), std::string::npos);

    f.passesAllowed = 1 << 20;
    // Two jobs one after the other: on a busy machine the gap between them can outlast a quiet spell.
    ASSERT_TRUE(test::waitUntil([&] { return store.words(c) && store.words(b); }));
    f.settle();
    const auto events = captured(f, "words_written_down");
    // The jobs ran in the order A, C, B, so the second event is Song C's and the third is Song
    // B's.
    ASSERT_EQ(events.size(), 3U);
    // Song C was asked for by hand, so its event is not automatic although the setting is on.
    EXPECT_EQ(std::get<bool>(events[1].at("automatic")), false);
    // The transcriber's own locale is reported and written, not the one asked for.
    EXPECT_EQ(std::get<std::string>(events[2].at("language")), "en-US");
    EXPECT_EQ(store.words(b)->locale, "en-US");
}

TEST(SongWordsStore, TranscribeForgetsAFailure) {
    WordsStoreFixture f({"Failing"});
    SongWordsStore& store = f.makeStore();
    f.settle();
    const Uuid id = f.song("Failing").id;
    // French is not among the fixture's languages, so the job fails and leaves the status that the
    // next request must clear.
    store.transcribe(f.song("Failing"), "fr-FR");
    f.settle();
    ASSERT_EQ(store.status(id), Status::failed);

    // Holds the second job in its pass, so that the running status can be seen in place of the
    // failure.
    f.passesAllowed = 0;
    store.transcribe(f.song("Failing"), "en-US");
    // Taken at once, since nothing else runs.
    EXPECT_EQ(store.status(id), Status::running);
    f.passesAllowed = 1 << 20;
    f.settle();
    // A job that succeeds leaves no status behind; the record in memory is what tells that the
    // song is done.
    EXPECT_FALSE(store.status(id));
    EXPECT_NE(store.words(id), nullptr);
}

// Removes the words of a song in each of three states: Song B has words, Song C waits and Song A
// is running.
TEST(SongWordsStore, RemoveWordsDeletesTheFileAndMarksTheSong) {
    WordsStoreFixture f;
    // Song B has its words already, so the rescan passes over it: Song A runs and Song C alone
    // waits.
    f.writeWordsFile("Song B", wordsRecord({"b", "words"}));
    f.change("Song B", [](Song& s) { s.wordFixes = std::vector<WordFix>{{1.0, "bee"}}; });
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    f.passesAllowed = 0;
    SongWordsStore& store = f.makeStore();
    ASSERT_TRUE(f.waitForPasses(1));
    const Uuid a = f.song("Song A").id, b = f.song("Song B").id, c = f.song("Song C").id;
    ASSERT_EQ(store.queue(), std::vector<Uuid>{c});
    ASSERT_NE(store.words(b), nullptr);

    // One call undoes all that belongs to the words: the file, the record in memory and the fixes
    // go, and the stored song is marked as removed.
    store.removeWords(b);
    EXPECT_FALSE(fs::exists(f.wordsFile("Song B")));
    EXPECT_EQ(store.words(b), nullptr);
    EXPECT_EQ(f.stored(b).wordsRemoved, true);
    EXPECT_FALSE(f.stored(b).wordFixes);

    store.removeWords(c);  // a waiting song leaves the queue
    EXPECT_TRUE(store.queue().empty());

    // The running song's job goes on; its result is dropped.
    store.removeWords(a);
    // Removal does not stop a pass that has begun, so the song counts as running until its pass
    // ends.
    EXPECT_EQ(store.status(a), Status::running);
    f.passesAllowed = 1 << 20;
    f.settle();
    EXPECT_FALSE(fs::exists(f.wordsFile("Song A")));
    EXPECT_EQ(store.words(a), nullptr);
    EXPECT_TRUE(store.status().empty());
    EXPECT_FALSE(store.running());
    // Song A's job ended with its result dropped, so it sends no event, just as it writes no file.
    EXPECT_TRUE(captured(f, "words_written_down").empty());
    // Songs whose words were removed are not transcribed by themselves again.
    EXPECT_EQ(f.engine->calls(), 1);
    EXPECT_TRUE(store.queue().empty());
}

TEST(SongWordsStore, TurningAutomaticOffKeepsOnlyTheChosenLanguagesWhileTheJobGoesOn) {
    WordsStoreFixture f;
    const Uuid a = f.song("Song A").id, b = f.song("Song B").id, c = f.song("Song C").id;
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    f.passesAllowed = 0;
    SongWordsStore& store = f.makeStore();
    ASSERT_TRUE(f.waitForPasses(1));
    // Song C was waiting as an automatic entry. The request replaces that entry with one in a
    // chosen language and puts it ahead of Song B.
    store.transcribe(f.song("Song C"), "en-US");
    ASSERT_EQ(store.queue(), (std::vector<Uuid>{c, b}));

    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("off"));
    store.automaticChanged();
    // Song B's entry has no chosen language, so it goes with the setting; Song C's was asked for
    // and stays.
    EXPECT_EQ(store.queueEntries(), (std::deque<Entry>{{c, "en-US"}}));
    EXPECT_EQ(store.running(), a);

    f.passesAllowed = 1 << 20;
    f.settle();
    EXPECT_NE(store.words(a), nullptr);
    EXPECT_NE(store.words(c), nullptr);
    EXPECT_EQ(store.words(b), nullptr);
    // One pass for Song A, whose automatic job was not cut short, and one for Song C.
    EXPECT_EQ(f.engine->calls(), 2);
}

TEST(SongWordsStore, MoveToFrontChangesOnlyAWaitingSongBehindOthers) {
    WordsStoreFixture f({"A", "B", "C", "D"});
    SongWordsStore& store = f.makeStore(false);  // nothing runs: every request waits
    f.settle();
    const Uuid a = f.song("A").id, b = f.song("B").id, c = f.song("C").id, d = f.song("D").id;
    // A request goes to the front of the queue, so asking in the order D, C, B, A leaves the songs
    // waiting as A, B, C, D.
    for (const char* title : {"D", "C", "B", "A"}) store.transcribe(f.song(title), "en-US");
    ASSERT_EQ(store.queue(), (std::vector<Uuid>{a, b, c, d}));
    int changes = 0;
    QObject::connect(&store, &SongWordsStore::queueChanged, [&] { ++changes; });

    // Song A is first already and the random id is in no queue, so neither call has anything to
    // move and no signal is sent.
    store.moveToFront(a);
    store.moveToFront(Uuid::random());
    EXPECT_EQ(changes, 0);
    // Song C is lifted out of A, B, C, D and put first while the others keep their order, which
    // gives C, A, B, D and a single signal.
    store.moveToFront(c);
    EXPECT_EQ(store.queue(), (std::vector<Uuid>{c, a, b, d}));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store.running());
    EXPECT_TRUE(store.status().empty());
}

// Reading words files and taking requests do not depend on speech; only the start of a job does,
// so the request stays in the queue and the engine is not called.
TEST(SongWordsStore, WithoutSpeechWordsAreReadAndRequestsWaitButNothingRuns) {
    WordsStoreFixture f;
    f.writeWordsFile("Song A", wordsRecord({"a"}));
    SongWordsStore& store = f.makeStore(false);
    f.settle();
    EXPECT_FALSE(store.isSpeechAvailable());
    EXPECT_TRUE(store.languages().result().isEmpty());
    EXPECT_NE(store.words(f.song("Song A").id), nullptr);

    store.transcribe(f.song("Song B"), "en-US");
    // Gives a job the chance to start, so that the empty status and the count of zero calls below
    // mean something.
    f.settle();
    EXPECT_EQ(store.queue(), std::vector<Uuid>{f.song("Song B").id});
    EXPECT_TRUE(store.status().empty());
    EXPECT_EQ(f.engine->calls(), 0);
}

TEST(SongWordsStore, OffersTheTranscribersLanguagesAsLocales) {
    WordsStoreFixture f({"Any"});
    SongWordsStore& store = f.makeStore();
    EXPECT_TRUE(store.isSpeechAvailable());
    EXPECT_EQ(store.languages().result(), QList<QLocale>{QLocale(QStringLiteral("en_US"))});
    // Locales are written with an underscore in Qt, while the store and the engine use tags with a
    // hyphen, so the region is kept and only the separator changes.
    EXPECT_EQ(SongWordsStore::localeTag(QLocale(QStringLiteral("en_US"))), "en-US");
    EXPECT_EQ(SongWordsStore::localeTag(QLocale(QStringLiteral("pt_BR"))), "pt-BR");
}

}  // namespace
}  // namespace harmolade
