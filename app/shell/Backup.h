#pragma once
// A second, small record of the work put into each song (tab alignment, tricky sections, played
// bars, learning), kept outside the song folder under a key made from artist and title and tied to
// the exact tab by a hash. Written a quiet period after saves; merged back into a song that
// receives the same tab again and has no such work of its own. Main thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "app/shell/DebounceTimer.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

class BackupRecordStore;
class SongLibrary;

class Backup : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kQuietPeriod{3000};

    // The kept work of one song.
    struct Record {
        std::string title;
        std::optional<std::string> artist;
        std::string tabHash;
        double tabOffset = 0;
        std::optional<Song::OffsetSource> offsetSource;
        std::vector<SyncPoint> syncPoints;  // only those set by hand
        std::optional<std::vector<int>> visibleTracks;
        std::optional<std::vector<TrickySection>> trickySections;
        std::optional<std::vector<std::int64_t>> playedBars;  // ascending
        std::optional<std::int64_t> barCount;
        std::optional<Date> learnedAt;
        std::optional<Date> gotItAskedAt;
        Date savedAt;

        bool operator==(const Record&) const = default;
    };

    // Holds the library weakly; flushes wait for a quiet period on the scheduler.
    Backup(SongLibrary* library, std::unique_ptr<BackupRecordStore> store, Scheduler& scheduler,
           QObject* parent = nullptr);
    ~Backup() override;

    // Remembers the song and (re)starts the quiet period before the flush.
    void schedule(const Song& song);
    // Brings kept work back into the library's song when its tab is the recorded one.
    void restore(const Uuid& id);
    // Writes the records of the songs saved since the last flush.
    void save();

    static std::optional<Record> record(const Song& song, const SongLibrary& library);
    static void apply(Song& song, const Record& record, bool restoreAlignment, bool restorePractice);
    // "song." and 24 hex digits from the artist and title, ignoring case and outer white space.
    static std::string key(const Song& song);
    // 32 hex digits of the tab as it was before any fixes; nothing without a readable tab.
    static std::optional<std::string> tabHash(const Song& song, const SongLibrary& library);

    std::optional<QByteArray> load(const std::string& key);
    void store(const QByteArray& bytes, const std::string& key);

private:
    QPointer<SongLibrary> library_;
    std::unique_ptr<BackupRecordStore> store_;
    DebounceTimer timer_;
    std::set<Uuid> pending_;
};

json::OrderedJson toJson(const Backup::Record& record);
Backup::Record backupRecordFromJson(const json::Json& object);  // throws json::JsonDecodeError
Result<Backup::Record> decodeBackupRecord(std::string_view text);

}  // namespace harmolade
