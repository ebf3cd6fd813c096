// The transcription job: its kinds (masked pass, second unmasked pass, completion of a record), what
// it writes and reports, and its failures, which change nothing on disk.

#include "app/words/TranscriptionJob.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "app/words/SongWordsStore.h"
#include "app/words/WordsSettings.h"
#include "tests/app/words/WordsStoreFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::CategoryLog;
using test::WordsStoreFixture;
using test::spokenAs;
using test::wordsRecord;
using Status = SongWordsStore::Status;

// One entry for each engine call, in call order, so the result shows both how many passes ran and
// which of them were masked.
std::vector<bool> passMasking(const WordsStoreFixture& f) {
    std::vector<bool> masked;
    for (const auto& call : f.engine->allCalls()) masked.push_back(call.masked);
    return masked;
}

// Finds the events a job sends when it ends, whether it succeeded or failed; the "ok" property
// tells which.
std::vector<AnalyticsProperties> writtenDown(const WordsStoreFixture& f) {
    std::vector<AnalyticsProperties> found;
    for (const auto& call : f.analytics.sink->calls())
        if (call.kind == test::RecordingAnalyticsSink::Call::Kind::capture && call.name == "words_written_down")
            found.push_back(call.properties);
    return found;
}

// Works on its own copy of the record. The masked text stays as it is and the spoken word is put
// beside it, which is the form a record takes after the unmasked pass.
SongWords filled(SongWords words, const std::string& masked, const std::string& text) {
    for (auto& word : words.words)
        if (word.text == masked) word.explicitText = text;
    return words;
}

// Given to a song before its job, to tell jobs that start the words afresh and drop the fixes from
// those that complete a record and keep them.
const std::vector<WordFix> kFixes = {{2.0, "fixed"}};

TEST(TranscriptionJob, KindsOfJob) {
    const auto maskedWords = spokenAs({"oh", "s***", "it", "rains"});
    const auto unmaskedWords = spokenAs({"oh", "shit", "it", "rains"});
    const SongWords maskedRecord = wordsRecord({"oh", "s***", "it", "rains"});
    struct Case {
        const char* name;
        bool swearWords;
        std::vector<std::string> masked;  // the first pass's words
        std::optional<SongWords> existing;  // words.json before the job
        bool automatic;                     // else a request in "en-US"
        std::vector<bool> passes;           // masking of each pass
        SongWords written;
        bool fixesKept;
        std::optional<std::int64_t> maskedCount;  // the event's "masked"; none: no event
    };
    // In the fourth case the record on disk already has its words, so the job skips the masked
    // pass, fills in "s***", keeps the fixes and sends no event. The fifth starts from the same
    // record, but a request in a language runs both passes, drops the fixes and reports one masked
    // word.
    const std::vector<Case> cases = {
        {"swear words hidden: one masked pass, its masks counted", false, {"oh", "s***", "it", "rains"}, std::nullopt,
         true, {true}, maskedRecord, false, 1},
        {"swear words shown, none hidden: one pass", true, {"oh", "it", "rains"}, std::nullopt, true, {true},
         wordsRecord({"oh", "it", "rains"}), false, 0},
        {"swear words shown and hidden: an unmasked pass fills them", true, {"oh", "s***", "it", "rains"}, std::nullopt,
         true, {true, false}, filled(maskedRecord, "s***", "shit"), false, 1},
        {"a record hiding them, queued by the swear-word rule: only the unmasked pass", true, {}, maskedRecord, true,
         {false}, filled(maskedRecord, "s***", "shit"), true, std::nullopt},
        {"a request in a language starts afresh from a hiding record", true, {"oh", "s***", "it", "rains"}, maskedRecord,
         false, {true, false}, filled(maskedRecord, "s***", "shit"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordsStoreFixture f({"Song"});
        f.change("Song", [](Song& s) { s.wordFixes = kFixes; });
        if (c.existing) f.writeWordsFile("Song", *c.existing);
        f.maskedAnswer = spokenAs(c.masked);
        // Set in each case, even where no unmasked pass should run; the list of passes would show
        // one that did.
        f.unmaskedAnswer = unmaskedWords;
        f.settings.setValue(keys::wordsSwearWords, c.swearWords);
        f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
        SongWordsStore& store = f.makeStore();
        // Asked before the event loop turns, so the request comes ahead of the first rescan, which
        // would otherwise queue the hiding record for its unmasked pass alone.
        if (!c.automatic) store.transcribe(f.song("Song"), "en-US");
        f.settle();

        EXPECT_EQ(passMasking(f), c.passes);
        EXPECT_EQ(f.readWordsFile("Song"), c.written);
        ASSERT_NE(store.words(f.song("Song").id), nullptr);
        EXPECT_EQ(*store.words(f.song("Song").id), c.written);
        EXPECT_EQ(f.song("Song").wordFixes, c.fixesKept ? std::optional(kFixes) : std::nullopt);
        EXPECT_TRUE(store.status().empty());
        const auto events = writtenDown(f);
        if (c.maskedCount) {
            ASSERT_EQ(events.size(), 1U);
            // Counts the words the masked pass hid, including those the unmasked pass filled in
            // afterwards: the third case still reports 1.
            EXPECT_EQ(std::get<std::int64_t>(events[0].at("masked")), *c.maskedCount);
            EXPECT_EQ(std::get<std::int64_t>(events[0].at("words")), static_cast<std::int64_t>(c.written.words.size()));
            EXPECT_EQ(std::get<bool>(events[0].at("automatic")), c.automatic);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

// Moves the clock by a different amount in each stage, so the sum shows which stages were counted:
// 0.25 + 2 + 3 = 5.25 seconds.
TEST(TranscriptionJob, SecondsCoverTheLanguageLookUpAndBothPasses) {
    WordsStoreFixture f({"Song"});
    f.maskedAnswer = spokenAs({"oh", "s***"});
    f.unmaskedAnswer = spokenAs({"oh", "shit"});
    f.settings.setValue(keys::wordsSwearWords, true);
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    // The look-up of the language (on the main thread) takes 0.25 s; the passes ask again off it.
    f.engine->locales = [&f, main = QCoreApplication::instance()->thread()](const std::string&) {
        // The passes ask for the locale on another thread; without this check each of them would
        // add another 0.25 seconds and spoil the sum.
        if (QThread::currentThread() == main) f.scheduler.advance(250ms);
        return std::optional<std::string>("en-US");
    };
    f.passesAllowed = 0;
    f.makeStore();
    ASSERT_TRUE(f.waitForPasses(1));
    f.scheduler.advance(2s);
    // Lets the masked pass finish and holds the unmasked one, so that the next three seconds fall
    // within the second pass.
    f.passesAllowed = 1;
    ASSERT_TRUE(f.waitForPasses(2));
    f.scheduler.advance(3s);
    f.passesAllowed = 1 << 20;
    f.settle();

    const auto events = writtenDown(f);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_DOUBLE_EQ(std::get<double>(events[0].at("seconds")), 5.25);
}

TEST(TranscriptionJob, WithoutALanguageFailsBeforeAnyPass) {
    WordsStoreFixture f({"Song"});
    // Answers that no language is supported, whatever is asked, so the job ends at the look-up and
    // the engine is not called.
    f.engine->locales = [](const std::string&) { return std::optional<std::string>(); };
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    CategoryLog log("org.harmolade.Harmolade.words");
    SongWordsStore& store = f.makeStore();
    f.settle();

    EXPECT_EQ(f.engine->calls(), 0);
    EXPECT_EQ(store.status(f.song("Song").id), Status::failed);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral(
                               "critical: transcription failed: The operation couldn’t be completed. (SongWordsStore.Failure error 0.)")});
    // The event of a failed job tells only that it failed and whether it was automatic, besides
    // the environment; it has no counts, language or duration.
    EXPECT_EQ(writtenDown(f), (std::vector<AnalyticsProperties>{
                                  {{"ok", false}, {"automatic", true}, {"environment", std::string("production")}}}));
    // A failed song is not queued again by itself.
    f.library->load();
    f.settle();
    EXPECT_TRUE(store.queue().empty());
    EXPECT_EQ(store.status(f.song("Song").id), Status::failed);
}

TEST(TranscriptionJob, FailuresChangeNothingOnDisk) {
    const Error decoding{"AudioFileDecoder", 2, "unsupported audio format"};
    // The first two fail in the engine, at one pass or the other; the last lets both passes
    // succeed and fails at the write.
    enum class Where { maskedPass, unmaskedPass, folderGone };
    struct Case {
        const char* name;
        Where where;
        bool automatic;
    };
    const std::vector<Case> cases = {
        {"the masked pass fails", Where::maskedPass, false},
        {"the unmasked pass fails after a good masked one", Where::unmaskedPass, false},
        {"the song folder is gone before the write", Where::folderGone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordsStoreFixture f({"Song"});
        const SongWords before = wordsRecord({"old", "words"});
        // The case without a folder relies on the automatic rule to queue the song, which needs a
        // song without words. The other two start from a record and fixes, so that there is
        // something a failed job could damage.
        if (c.where != Where::folderGone) {
            f.writeWordsFile("Song", before);
            f.change("Song", [](Song& s) { s.wordFixes = kFixes; });
        }
        f.maskedAnswer = spokenAs({"oh", "s***"});
        f.unmaskedAnswer = spokenAs({"oh", "shit"});
        // Replaces one answer and leaves the other good, so the failure comes from the chosen
        // pass.
        if (c.where == Where::maskedPass) f.maskedAnswer = decoding;
        if (c.where == Where::unmaskedPass) f.unmaskedAnswer = decoding;
        f.settings.setValue(keys::wordsSwearWords, true);
        f.settings.setValue(keys::wordsAutomatic, QString::fromLatin1(c.automatic ? "on" : "off"));
        // Taken before the store exists and compared as text at the end, so that any change to the
        // stored song, such as lost fixes, would show.
        const std::string songJson = f.songJsonText("Song");
        const Uuid id = f.song("Song").id;
        const fs::path folder = f.library->folder(id);
        CategoryLog log("org.harmolade.Harmolade.words");
        f.passesAllowed = 0;
        SongWordsStore& store = f.makeStore();
        test::spinEvents();  // the first rescan reads the old record
        if (!c.automatic) store.transcribe(f.song("Song"), "en-US");
        // The job must be inside its first pass before the folder is removed; removed sooner, the
        // song might not get as far as a job.
        ASSERT_TRUE(f.waitForPasses(1));
        if (c.where == Where::folderGone) fs::remove_all(folder);
        f.passesAllowed = 1 << 20;
        f.settle();

        EXPECT_EQ(store.status(id), Status::failed);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("critical: transcription failed: "))) << log.lines()[0].toStdString();
        // The engine's error has a fixed message that must reach the log unchanged. For the
        // missing folder the message is not one the test sets, so there the beginning of the line
        // is enough.
        if (c.where != Where::folderGone) {
            EXPECT_EQ(log.lines()[0], QStringLiteral("critical: transcription failed: unsupported audio format"));
        }
        EXPECT_EQ(writtenDown(f), (std::vector<AnalyticsProperties>{
                                      {{"ok", false}, {"automatic", c.automatic}, {"environment", std::string("production")}}}));
        // The job must not create the folder again in order to write, and must not keep in memory
        // a record that never reached the disk.
        if (c.where == Where::folderGone) {
            EXPECT_FALSE(fs::exists(folder));  // nothing left behind
            EXPECT_EQ(store.words(id), nullptr);
        } else {
            // After a failed pass the old words hold in all three places: the file, the record in
            // memory and the stored song.
            EXPECT_EQ(f.readWordsFile("Song"), before);
            ASSERT_NE(store.words(id), nullptr);
            EXPECT_EQ(*store.words(id), before);
            EXPECT_EQ(f.songJsonText("Song"), songJson);
        }
    }
}

TEST(TranscriptionJob, CountsMaskedWords) {
    // Five of the six words contain an asterisk but three are counted, so an asterisk somewhere in
    // a word is not enough to make it a masked one.
    EXPECT_EQ(TranscriptionJob::maskedCount(wordsRecord({"a", "s***", "f**k", "*", "x*y", "**"})), 3);
    // A record without words counts as zero.
    EXPECT_EQ(TranscriptionJob::maskedCount(SongWords{}), 0);
}

}  // namespace
}  // namespace harmolade
