#pragma once
// A words store over a temporary library of songs whose stems are ready (each with a tiny
// stems/vocals.caf), a scripted speech engine whose passes the test can hold, a manual clock and
// recording analytics.
//
//     WordsStoreFixture f;                 // songs "Song A", "Song B", "Song C"
//     f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
//     f.makeStore();
//     f.settle();                          // rescans and jobs run to their end

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLoggingCategory>
#include <QStringList>

#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/words/SongWordsStore.h"
#include "app/words/WordsSettings.h"
#include "core/words/SongWords.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/app/words/FakeSpeechEngine.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

// Speech results of one run per word, 1 s apart from `start`.
std::vector<SpeechResult> spokenAs(const std::vector<std::string>& words, double start = 1.0);

// A record of plain words 1 s apart ("s***" style words count as masked).
SongWords wordsRecord(const std::vector<std::string>& words, const std::string& locale = "en-US");

// The messages of one log category while the object lives, "<level>: <message>".
class CategoryLog {
public:
    explicit CategoryLog(const char* category);
    ~CategoryLog();
    CategoryLog(const CategoryLog&) = delete;
    CategoryLog& operator=(const CategoryLog&) = delete;
    QStringList lines() const;
};

class WordsStoreFixture {
public:
    explicit WordsStoreFixture(const std::vector<std::string>& titles = {"Song A", "Song B", "Song C"});
    ~WordsStoreFixture();

    // A store with the fixture's engine, or with no speech at all.
    SongWordsStore& makeStore(bool withSpeech = true);
    SongWordsStore& makeStore(std::shared_ptr<const SpeechPass> speech);
    // Lets queued rescans, job steps and passes run until nothing is left to do. Not while the test
    // holds a pass.
    void settle();

    // The library's songs in its order, and one by title.
    Song song(const std::string& title) const;
    Song stored(const Uuid& id) const;
    // Changes a song through the library (a save, and so a rescan).
    void change(const std::string& title, const std::function<void(Song&)>& adjust);

    std::filesystem::path wordsFile(const std::string& title) const;
    void writeWordsFile(const std::string& title, const SongWords& words) const;
    void writeWordsText(const std::string& title, const std::string& text) const;
    std::optional<SongWords> readWordsFile(const std::string& title) const;
    std::string songJsonText(const std::string& title) const;

    // Passes wait while this is 0; each one let through takes one (a large value lets all through).
    std::atomic<int> passesAllowed{1 << 20};
    // Passes that began, including those that wait.
    std::atomic<int> passesStarted{0};
    // Waits until `count` passes began.
    bool waitForPasses(int count);

    // Answers of the scripted engine by masking; set them before a pass begins.
    Result<std::vector<SpeechResult>> maskedAnswer = spokenAs({"hello", "there"});
    Result<std::vector<SpeechResult>> unmaskedAnswer = spokenAs({"hello", "there"});

    TemporaryFolder folder;
    Settings settings;
    ManualScheduler scheduler;
    RecordingAnalytics analytics{settings};
    std::unique_ptr<SongLibrary> library;
    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    std::unique_ptr<SongWordsStore> store;
};

}  // namespace harmolade::test
