#pragma once
// What this device offers the account's other devices, and how it answers them: the engine calls the
// four SongProvider operations from its own threads, several at once. The catalogue and the allowed
// devices are replaced by the library sync's passes on the main thread under `lock`; song files are
// made on demand in the outbox, one at a time under `building`, named by the song id and the first 12
// digits of the recording's and the tab's hashes so that a file is reused while both are unchanged: a
// song file is made once per change, however many requests ask for it. Its stems are compressed side by
// side on the long-work pool.
//
// A song id asked for by a peer is only ever looked up among the offered songs, never joined to a path.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QList>
#include <QSet>
#include <QString>

#include "shared/Song.h"
#include "sync-bridge/Callbacks.h"

namespace harmolade {

class Provider final : public sync::SongProvider {
public:
    // One offered song: its catalogue entry, the song as it was when offered, and its folder.
    struct Offered {
        sync::SongEntry entry;
        Song song;
        std::filesystem::path folder;
    };
    using LogHandler = std::function<void(const QString&)>;

    // Song files are written under `outbox` (made on first use), with `createdBy` as their creator.
    Provider(std::filesystem::path outbox, std::string createdBy);

    // Guards `offered`, `order` and `allowed`; held only for a lookup, a copy or a replacement.
    std::mutex lock;

    // Replaces the catalogue: the caller holds `lock`. A repeated song id keeps its first offer.
    void offer(std::vector<Offered> offers);
    // Replaces the devices that may fetch: the caller holds `lock`.
    void setAllowed(QSet<QString> nodeIds) { allowed_ = std::move(nodeIds); }
    const QSet<QString>& allowed() const { return allowed_; }  // the caller holds `lock`

    // Where diagnostic lines go; none drops them. Readers see the old or the new handler, never a mix.
    void setOnLog(LogHandler handler);

    // The outbox file name of an entry: "<ID>-<audio12>-<tab12|none>.harmolade".
    static QString fileName(const sync::SongEntry& entry);
    const std::filesystem::path& outbox() const { return outbox_; }
    // Song files written (or attempted) since creation: one per song and change, however many ask.
    int filesMade() const { return made_; }

    QList<sync::SongEntry> catalog() override;
    std::optional<QString> songFile(const QString& songId) override;
    bool isAllowed(const QString& peer) override;
    void log(const QString& line) override;

private:
    static QString stem(const sync::SongEntry& entry);  // the name before ".harmolade" / ".staged"
    void prune(const QString& keeping, const QString& songId);

    const std::filesystem::path outbox_;
    const std::string createdBy_;
    std::mutex building_;  // one song file looked for or made at a time; never held with `lock`
    std::map<QString, Offered> offered_;
    QList<sync::SongEntry> order_;
    QSet<QString> allowed_;
    std::atomic<int> made_{0};
    std::mutex logLock_;
    std::shared_ptr<const LogHandler> onLog_;
};

// Ids of the built-in songs start with this; they are never offered.
inline constexpr char kBuiltInSongPrefix[] = "7E5A1C00-0000-4000-8000-00000000000";

}  // namespace harmolade
