/*
 * Sets up a library of songs on disk and runs a words store over it against a scripted speech
 * engine. The constructor saves the songs, makeStore builds the store over them, and settle
 * alternates between the event loop and the worker pool until both are quiet. Each pass blocks on
 * a shared counter, through which a test holds passes or lets them go. The remaining helpers find
 * songs by title and read or write their files directly, past the store.
 */
#include "tests/app/words/WordsStoreFixture.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/shell/LongWork.h"
#include "core/WholeFile.h"
#include "tests/support/TestStems.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

namespace fs = std::filesystem;

std::vector<SpeechResult> spokenAs(const std::vector<std::string>& words, double start) {
    SpeechResult result;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // With the default start of 1.0 the third word runs from 3.0 to 3.5, so half a second of
        // silence separates neighbours.
        const double at = start + static_cast<double>(i);
        result.runs.push_back(SpeechRun{words[i], SpeechRun::TimeRange{at, at + 0.5}, 0.9});
    }
    return {result};
}

SongWords wordsRecord(const std::vector<std::string>& words, const std::string& locale) {
    SongWords record;
    record.locale = locale;
    record.words = SpeechPass::wordsFromResults(spokenAs(words));
    return record;
}

namespace {

// Qt may call a message handler from several threads at once, so the line list is changed and
// copied under this lock.
std::mutex gLogMutex;
QStringList gLogLines;
// Null means nothing is collected. The pointer is kept, not the text, so the name must outlive the
// CategoryLog.
const char* gLogCategory = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

// A matching message ends here and never reaches the previous handler. The category is tested for
// null first because a string_view can't be built from a null pointer.
void collectCategory(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gLogCategory && context.category && std::string_view(context.category) == gLogCategory) {
        const char* level = type == QtCriticalMsg ? "critical" : type == QtWarningMsg ? "warning" : "other";
        std::lock_guard lock(gLogMutex);
        gLogLines << QStringLiteral("%1: %2").arg(QLatin1String(level), message);
        return;
    }
    if (gPreviousHandler) gPreviousHandler(type, context, message);
}

}  // namespace

// The state is global, so only one CategoryLog may live at a time: a second would empty the lines
// of the first.
CategoryLog::CategoryLog(const char* category) {
    std::lock_guard lock(gLogMutex);
    gLogLines.clear();
    gLogCategory = category;
    gPreviousHandler = qInstallMessageHandler(collectCategory);
}

CategoryLog::~CategoryLog() {
    qInstallMessageHandler(gPreviousHandler);
    std::lock_guard lock(gLogMutex);
    gLogCategory = nullptr;
}

QStringList CategoryLog::lines() const {
    std::lock_guard lock(gLogMutex);
    return gLogLines;
}

WordsStoreFixture::WordsStoreFixture(const std::vector<std::string>& titles)
    : settings(QString::fromStdString((folder / "Harmolade.conf").string())),
      library(std::make_unique<SongLibrary>(folder / "Songs")) {
    engine->locales = FakeSpeechEngine::byLanguage({{"en", "en-US"}});
    engine->respond = [this](const fs::path&, bool masked) -> Result<std::vector<SpeechResult>> {
        // Counted before the wait, so that waitForPasses also sees a pass that is being held.
        ++passesStarted;
        for (;;) {
            int allowed = passesAllowed.load();
            // The exchange fails if another pass took the slot first, and the loop then looks
            // again. With 1 allowed and two passes waiting, one turns 1 into 0 and goes on while
            // the other keeps sleeping.
            if (allowed > 0 && passesAllowed.compare_exchange_weak(allowed, allowed - 1)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return masked ? maskedAnswer : unmaskedAnswer;
    };
    for (const std::string& title : titles) {
        Song song;
        song.id = Uuid::random();
        song.title = title;
        song.audioFileName = "original.wav";
        song.stemsReady = true;
        song.addedAt = Date{700000000};
        fs::create_directories(library->folder(song.id) / "stems");
        writeMonoStem(library->folder(song.id) / "stems" / "vocals.caf", std::vector<float>(441, 0.0F));
        // Throws because gtest's ASSERT macros can't be used in a constructor.
        if (auto saved = library->save(song); !saved) throw std::runtime_error(saved.error().message);
    }
}

WordsStoreFixture::~WordsStoreFixture() {
    // No pass may still wait once the store and the library are gone.
    passesAllowed = 1 << 20;
    // The scripted answer uses members of this fixture, so running jobs must end before those are
    // destroyed; the last spin handles events still queued.
    store.reset();
    longWorkPool().waitForDone();
    spinEvents(std::chrono::milliseconds(5));
}

SongWordsStore& WordsStoreFixture::makeStore(bool withSpeech) {
    std::shared_ptr<const SpeechPass> speech;
    if (withSpeech) speech = std::make_shared<SpeechPass>(engine, [] { return std::vector<std::string>{"en-GB"}; });
    return makeStore(std::move(speech));
}

SongWordsStore& WordsStoreFixture::makeStore(std::shared_ptr<const SpeechPass> speech) {
    // On a second call the new store is built before the old one is destroyed; references returned
    // earlier are then dead.
    store = std::make_unique<SongWordsStore>(*library, settings, analytics.analytics, scheduler, std::move(speech));
    return *store;
}

void WordsStoreFixture::settle() {
    // Until no pass is outstanding and the event loop has had a few quiet turns (passes held by the
    // test keep it busy: then it gives up after a while).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int quiet = 0; quiet < 3 && std::chrono::steady_clock::now() < giveUp;) {
        spinEvents(std::chrono::milliseconds(5));
        // A running job counts too: between one job's end and the next one's pass, no thread may be busy.
        const bool busy = longWorkPool().activeThreadCount() > 0 || (store && store->running());
        // Three quiet turns in a row are needed; one busy turn starts the count again.
        quiet = busy ? 0 : quiet + 1;
        if (busy) longWorkPool().waitForDone(20);
    }
}

bool WordsStoreFixture::waitForPasses(int count) {
    // Counts from the fixture's creation, so a test waiting for a second round gives the total.
    return waitUntil([&] { return passesStarted.load() >= count; });
}

Song WordsStoreFixture::song(const std::string& title) const {
    for (const Song& song : library->songs())
        if (song.title == title) return song;
    throw std::runtime_error("no song titled " + title);
}

Song WordsStoreFixture::stored(const Uuid& id) const {
    auto found = library->song(id);
    if (!found) throw std::runtime_error("song not in the library");
    return *found;
}

void WordsStoreFixture::change(const std::string& title, const std::function<void(Song&)>& adjust) {
    Song changed = song(title);
    adjust(changed);
    if (auto saved = library->save(changed); !saved) throw std::runtime_error(saved.error().message);
}

fs::path WordsStoreFixture::wordsFile(const std::string& title) const {
    return library->folder(song(title).id) / std::string(kWordsFileName);
}

void WordsStoreFixture::writeWordsFile(const std::string& title, const SongWords& words) const {
    writeWordsText(title, *encodeSongWords(words));
}

void WordsStoreFixture::writeWordsText(const std::string& title, const std::string& text) const {
    writeFile(wordsFile(title), text);
}

// A missing file and one that doesn't decode both give nullopt.
std::optional<SongWords> WordsStoreFixture::readWordsFile(const std::string& title) const {
    auto text = readWholeFile(wordsFile(title));
    if (!text) return std::nullopt;
    auto words = decodeSongWords(*text);
    if (!words) return std::nullopt;
    return std::move(*words);
}

std::string WordsStoreFixture::songJsonText(const std::string& title) const {
    return readFile(library->folder(song(title).id) / "song.json");
}

}  // namespace harmolade::test
