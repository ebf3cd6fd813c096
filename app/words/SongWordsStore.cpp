/*
 * Keeps an in-memory picture of the songs' words in step with the library and feeds a queue to one
 * transcription job at a time. Changes of the song list arrive as queued calls to update, which
 * reconciles records and queue and then calls processQueue. That takes entries from the front
 * until a job starts, and jobEnded calls it again, so the queue drains without a timer. A language
 * chosen by the user comes in through transcribe, which puts the song at the front. Signals are
 * emitted after the containers have changed, so slots read the new state.
 */
#include "app/words/SongWordsStore.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/words/TranscriptionJob.h"
#include "app/words/WordsLog.h"
#include "app/words/WordsSettings.h"
#include "core/WholeFile.h"
#include "shared/Song.h"

namespace harmolade {

namespace fs = std::filesystem;

namespace {

// A readable record of the current version, or nothing; a bad file says nothing.
std::optional<SongWords> readWords(const fs::path& file) {
    auto text = readWholeFile(file);
    if (!text) return std::nullopt;
    auto words = decodeSongWords(*text);
    if (!words || !words->isCurrent()) return std::nullopt;
    return std::move(*words);
}

}  // namespace

SongWordsStore::SongWordsStore(SongLibrary& library, Settings& settings, Analytics& analytics, Scheduler& scheduler,
                               std::shared_ptr<const SpeechPass> speech, QObject* parent)
    : QObject(parent),
      library_(library),
      settings_(settings),
      analytics_(analytics),
      scheduler_(scheduler),
      speech_(std::move(speech)) {
    // Each publication of the list is followed by one rescan, once the publisher has finished;
    // a job's own save is therefore seen only after the job has ended.
    connect(&library_, &SongLibrary::songsChanged, this, [this] { update(library_.songs()); }, Qt::QueuedConnection);
    // Queued as well, so the creator can connect to the signals first; Qt drops the call if the
    // store is destroyed before it runs.
    QMetaObject::invokeMethod(this, [this] { update(library_.songs()); }, Qt::QueuedConnection);
}

SongWordsStore::~SongWordsStore() { stopPasses_.request_stop(); }

std::optional<SongWordsStore::Status> SongWordsStore::status(const Uuid& id) const {
    const auto found = status_.find(id);
    if (found == status_.end()) return std::nullopt;
    return found->second;
}

const SongWords* SongWordsStore::words(const Uuid& id) const {
    const auto found = words_.find(id);
    return found == words_.end() ? nullptr : &found->second;
}

std::vector<Uuid> SongWordsStore::queue() const {
    std::vector<Uuid> ids;
    ids.reserve(queue_.size());
    for (const QueueEntry& entry : queue_) ids.push_back(entry.song);
    return ids;
}

bool SongWordsStore::isSpeechAvailable() const { return speech_ && speech_->isAvailable(); }

std::vector<std::string> SongWordsStore::languageTags() const {
    if (!speech_) return {};
    return speech_->languages();
}

QFuture<QList<QLocale>> SongWordsStore::languages() const {
    QList<QLocale> locales;
    for (const std::string& tag : languageTags()) locales.append(QLocale(QString::fromStdString(tag)));
    return QtFuture::makeReadyFuture(locales);
}

std::string SongWordsStore::localeTag(const QLocale& locale) {
    // name() keeps the region ("en_US"), which bcp47Name() drops where it is the likely one.
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
}

bool SongWordsStore::isAutomatic() const { return settings_.value(keys::wordsAutomatic) == QStringLiteral("on"); }

fs::path SongWordsStore::wordsFile(const Uuid& id) const { return library_.folder(id) / std::string(kWordsFileName); }

bool SongWordsStore::dropFromQueue(const Uuid& id) {
    return std::erase_if(queue_, [&](const QueueEntry& entry) { return entry.song == id; }) > 0;
}

void SongWordsStore::update(const std::vector<Song>& songs) {
    std::unordered_set<Uuid> present;
    present.reserve(songs.size());
    for (const Song& song : songs) present.insert(song.id);
    bool wordsChanged = std::erase_if(words_, [&](const auto& held) { return !present.contains(held.first); }) > 0;
    bool queueChanged = std::erase_if(queue_, [&](const QueueEntry& entry) { return !present.contains(entry.song); }) > 0;

    // Looked up once per song: a long queue is the common case while automatic transcription starts.
    std::unordered_set<Uuid> queued;
    queued.reserve(queue_.size());
    for (const QueueEntry& entry : queue_) queued.insert(entry.song);
    const auto enqueue = [&](const Uuid& id) {
        // No locale marks the entry as the store's own; queued is kept in step so that later tests
        // in this scan see it.
        queue_.push_back({id, std::nullopt});
        queued.insert(id);
        queueChanged = true;
    };

    const bool automatic = isAutomatic() && isSpeechAvailable();
    const bool swearWords = settings_.value(keys::wordsSwearWords);
    for (const Song& song : songs) {
        // The song's record and file are left alone while its job runs; a later rescan picks up
        // the result.
        if (status(song.id) == Status::running) continue;
        const fs::path file = wordsFile(song.id);
        auto held = words_.find(song.id);
        if (held != words_.end()) {
            std::error_code ec;
            if (!fs::exists(file, ec)) {
                words_.erase(held);
                held = words_.end();
                wordsChanged = true;
            }
        }
        // Files are read only for songs without a record, which keeps a rescan of a large library
        // to one existence check for each known song.
        if (held == words_.end()) {
            if (auto read = readWords(file)) {
                held = words_.emplace(song.id, std::move(*read)).first;
                wordsChanged = true;
            }
        }
        const bool hasWords = held != words_.end();
        // A failed song keeps its status and so is not queued again by this rule; transcribe
        // clears the status and gives it another try.
        const bool needsTranscription = !hasWords && !status_.contains(song.id) && !queued.contains(song.id);
        if (automatic && song.stemsReady && song.wordsRemoved != true && needsTranscription) {
            enqueue(song.id);
            continue;
        }
        // This rule works on songs that have words already, and with automatic transcription off
        // too.
        if (swearWords && hasWords && held->second.hasHiddenSwearWords() && !queued.contains(song.id)) enqueue(song.id);
    }
    // this-> is needed because the local flags hide the signals of the same name.
    if (wordsChanged) emit this->wordsChanged();
    if (queueChanged) emit this->queueChanged();
    processQueue();
}

void SongWordsStore::processQueue() {
    // The queue is left as it stands, so nothing is lost while speech is unavailable.
    if (!isSpeechAvailable()) return;
    bool queueChanged = false;
    bool statusChanged = false;
    // Setting running_ ends the loop; entries that cannot run are popped and the next one is
    // tried.
    while (!running_ && !queue_.empty()) {
        // A copy, since pop_front destroys the entry.
        const QueueEntry entry = queue_.front();
        queue_.pop_front();
        queueChanged = true;
        // A song that left the library, or has no vocals stem, is dropped without a word.
        const auto song = library_.song(entry.song);
        if (!song) continue;
        const auto stems = library_.stems(*song);
        const auto vocals = stems.find("vocals");
        if (vocals == stems.end()) continue;

        std::optional<SongWords> existing;
        // An entry of the store's own carries the words already held, if any, to the job; with a
        // chosen language the job starts without them.
        if (!entry.locale) {
            if (const SongWords* held = words(entry.song)) existing = *held;
        }
        // Marked before the job starts, so that anything start triggers finds the song running and
        // no second job begins.
        running_ = entry.song;
        status_[entry.song] = Status::running;
        statusChanged = true;
        TranscriptionJob::start(*this, {entry.song, vocals->second, wordsFile(entry.song), entry.locale, existing});
    }
    if (queueChanged) emit this->queueChanged();
    if (statusChanged) emit this->statusChanged();
}

void SongWordsStore::transcribe(const Song& song, const QLocale& locale) { transcribe(song, localeTag(locale)); }

void SongWordsStore::transcribe(const Song& song, const std::string& locale) {
    if (status(song.id) == Status::running) return;
    // The library's copy holds the flag; a result would be dropped while it stays set.
    if (auto stored = library_.song(song.id); stored && stored->wordsRemoved == true) {
        stored->wordsRemoved.reset();
        // Saved before the queue is touched: when saving fails, queue and status stay as they
        // were.
        if (auto saved = library_.save(*stored); !saved) {
            qCWarning(lcWords, "could not save the song before transcribing it: %s", saved.error().message.c_str());
            return;
        }
    }
    // An older entry goes first, so the song waits once and with the new language.
    dropFromQueue(song.id);
    if (status_.erase(song.id) > 0) emit statusChanged();
    queue_.push_front({song.id, locale});
    emit queueChanged();
    processQueue();
}

void SongWordsStore::moveToFront(const Uuid& id) {
    const auto found = std::find_if(queue_.begin(), queue_.end(), [&](const QueueEntry& entry) { return entry.song == id; });
    if (found == queue_.end() || found == queue_.begin()) return;
    // Copied because erase destroys the element found points to.
    const QueueEntry entry = *found;
    queue_.erase(found);
    queue_.push_front(entry);
    emit queueChanged();
}

void SongWordsStore::removeWords(const Uuid& id) {
    if (dropFromQueue(id)) emit queueChanged();
    std::error_code ignored;
    fs::remove(wordsFile(id), ignored);
    if (words_.erase(id) > 0) emit wordsChanged();
    if (auto stored = library_.song(id)) {
        stored->wordFixes.reset();
        // The flag keeps the next rescan from queueing the song again by the automatic rule, now
        // that it has no words.
        stored->wordsRemoved = true;
        if (auto saved = library_.save(*stored); !saved)
            qCWarning(lcWords, "could not save the song after removing its words: %s", saved.error().message.c_str());
    }
}

void SongWordsStore::automaticChanged() {
    if (!isAutomatic()) {
        // Entries without a locale include those queued for hidden swear words; the update below
        // puts these back where that rule still holds.
        if (std::erase_if(queue_, [](const QueueEntry& entry) { return !entry.locale; }) > 0) emit queueChanged();
    }
    update(library_.songs());
}

void SongWordsStore::jobEnded() {
    // Cleared first, because processQueue starts nothing while running_ is set.
    running_.reset();
    processQueue();
}

}  // namespace harmolade
