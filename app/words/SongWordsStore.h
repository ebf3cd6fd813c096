#pragma once
// The one owner of what the application knows about the words of its songs: the words record of every
// song whose words.json was read or written, the status of the song whose transcription runs or
// failed, and the queue of songs waiting to be transcribed. It follows the library's song list, reads
// the words files, queues songs by itself while "words.automatic" is "on" (and, while
// "words.swearWords" is on, songs whose words still hide swear words), and runs one transcription job
// at a time (TranscriptionJob). Views read `status()` and `words()` and follow their signals.
//
// Main thread. A song waiting in the queue has no status; neither the queue nor the statuses are
// stored, so the first rescan after a start rebuilds the queue from the library and the settings.

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QFuture>
#include <QList>
#include <QLocale>
#include <QObject>

#include "app/shell/LongWork.h"
#include "app/words/SpeechPass.h"
#include "core/Uuid.h"
#include "core/words/SongWords.h"

namespace harmolade {

class Analytics;
class Scheduler;
class Settings;
class SongLibrary;
class TranscriptionJob;
struct Song;

class SongWordsStore : public QObject {
    Q_OBJECT

public:
    enum class Status { running, failed };
    using Failure = SongWordsStoreFailure;

    // A song waiting for its job. With a locale (BCP 47) the user chose the language; without one the
    // store queued the song itself and its job finds the language.
    struct QueueEntry {
        Uuid song;
        std::optional<std::string> locale;

        bool operator==(const QueueEntry&) const = default;
    };

    // Without `speech` this computer cannot transcribe: words files are still read and shown, but no
    // job starts. The first rescan follows on the next turn of the event loop, and one follows every
    // change of the library's song list.
    SongWordsStore(SongLibrary& library, Settings& settings, Analytics& analytics, Scheduler& scheduler,
                   std::shared_ptr<const SpeechPass> speech, QObject* parent = nullptr);
    // A pass still running is told to stop; its result is dropped.
    ~SongWordsStore() override;

    // Only songs whose job runs or failed have a status.
    const std::map<Uuid, Status>& status() const { return status_; }
    std::optional<Status> status(const Uuid& id) const;
    const std::map<Uuid, SongWords>& words() const { return words_; }
    const SongWords* words(const Uuid& id) const;
    const std::deque<QueueEntry>& queueEntries() const { return queue_; }
    // The waiting songs, next first.
    std::vector<Uuid> queue() const;
    const std::optional<Uuid>& running() const { return running_; }

    // Whether this computer can transcribe speech at all (recogniser and model installed).
    bool isSpeechAvailable() const;
    // The languages the words can be transcribed in, most preferred first; none while speech is
    // unavailable. Never fails.
    QFuture<QList<QLocale>> languages() const;
    // The same as BCP 47 tags.
    std::vector<std::string> languageTags() const;

    // The rescan: drops what belongs to songs that are gone, reads words files, queues songs by the
    // automatic and swear-word rules, then starts the next job.
    void update(const std::vector<Song>& songs);
    // Starts the next job when none runs and speech is available.
    void processQueue();
    // Queues the song first, in the chosen language, forgetting a failure and clearing a removal of
    // its words. Does nothing while the song's own job runs.
    void transcribe(const Song& song, const QLocale& locale);
    void transcribe(const Song& song, const std::string& locale);
    // Moves a waiting song to the front; starts nothing.
    void moveToFront(const Uuid& id);
    // Deletes the song's words file and record and marks its words as removed; its running job, if
    // any, goes on and its result is dropped.
    void removeWords(const Uuid& id);
    // "words.automatic" or "words.swearWords" changed: automatic entries go when automatic
    // transcription is off, then the library is scanned again.
    void automaticChanged();

    // A BCP 47 tag ("en-US") for a locale.
    static std::string localeTag(const QLocale& locale);

signals:
    void statusChanged();
    void wordsChanged();
    void queueChanged();

private:
    friend class TranscriptionJob;

    bool isAutomatic() const;
    std::filesystem::path wordsFile(const Uuid& id) const;
    // Removes the song's entries from the queue; true when there were any.
    bool dropFromQueue(const Uuid& id);
    // The end of every job: the song is no longer running, and the next job may start.
    void jobEnded();

    SongLibrary& library_;
    Settings& settings_;
    Analytics& analytics_;
    Scheduler& scheduler_;
    std::shared_ptr<const SpeechPass> speech_;
    std::stop_source stopPasses_;
    StopWhenQuitting stopWhenQuitting_{quittingToken(), [this] { stopPasses_.request_stop(); }};

    std::map<Uuid, Status> status_;
    std::map<Uuid, SongWords> words_;
    std::deque<QueueEntry> queue_;
    std::optional<Uuid> running_;
};

}  // namespace harmolade
