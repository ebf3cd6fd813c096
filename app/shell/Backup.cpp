/*
 * Copies the work put into a song to a record store and merges it back later. schedule() collects
 * song ids and restarts a timer; when it runs out, save() builds a Record for each song, encodes
 * it and stores it under key(). restore() goes the other way: it loads by key, decodes, compares
 * tab hashes, then lets apply() fill only the groups the song lacks. A missing song, tab or record
 * ends the work for that song without an error.
 */
#include "app/shell/Backup.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include "app/shell/BackupRecordStore.h"
#include "app/shell/SongLibrary.h"
#include "shared/BlankTrimming.h"
#include "shared/SongFileNames.h"
#include "core/WholeFile.h"

namespace harmolade {

namespace {

std::string hexPrefixOfSha256(const QByteArray& bytes, int byteCount) {
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // Each byte gives two hex digits, so a byteCount of 12 yields 24 characters.
    return digest.left(byteCount).toHex().toStdString();
}

std::vector<SyncPoint> handSet(const Song& song) {
    return song.syncPoints ? pinned(*song.syncPoints) : std::vector<SyncPoint>{};
}

// An absent source compares unequal to manual, so it counts as not set by hand.
bool isManual(const std::optional<Song::OffsetSource>& source) { return source == Song::OffsetSource::manual; }

template <class Container>
bool hasItems(const std::optional<Container>& values) {
    return values && !values->empty();
}

}  // namespace

Backup::Backup(SongLibrary* library, std::unique_ptr<BackupRecordStore> store, Scheduler& scheduler, QObject* parent)
    : QObject(parent), library_(library), store_(std::move(store)), timer_(scheduler) {}

Backup::~Backup() = default;

void Backup::schedule(const Song& song) {
    // Only the id is kept, so save() works from the library's copy at flush time, and repeated
    // saves of one song lead to a single write.
    pending_.insert(song.id);
    // The QPointer turns a firing after this object is destroyed into a no-op.
    timer_.restart(kQuietPeriod, [self = QPointer<Backup>(this)] {
        if (self) self->save();
    });
}

void Backup::save() {
    if (!library_) return;
    for (const Uuid& id : pending_) {
        const auto song = library_->song(id);
        // A song no longer in the library is skipped. pending_ is cleared below whatever the
        // outcome, so a skipped song waits for its next schedule().
        if (!song) continue;
        const auto made = record(*song, *library_);
        if (!made) continue;
        const auto bytes = json::encodeJson(toJson(*made));
        if (!bytes) continue;
        store(QByteArray::fromStdString(*bytes), key(*song));
    }
    pending_.clear();
}

void Backup::restore(const Uuid& id) {
    if (!library_) return;
    const auto song = library_->song(id);
    if (!song) return;
    const auto bytes = load(key(*song));
    if (!bytes) return;
    const auto decoded = decodeBackupRecord(bytes->toStdString());
    if (!decoded) return;
    const Record& kept = *decoded;
    const auto hash = tabHash(*song, *library_);
    // The same artist and title may come with a different tab, whose bars and timing the kept work
    // would not fit.
    if (!hash || *hash != kept.tabHash) return;

    const bool keptAlignment = !kept.syncPoints.empty() || isManual(kept.offsetSource);
    const bool keptPractice = hasItems(kept.trickySections) || hasItems(kept.playedBars) || kept.learnedAt;
    const bool songLacksAlignment = handSet(*song).empty() && !isManual(song->offsetSource);
    // An empty list counts as work of the song's own here.
    const bool songLacksPractice = !song->trickySections && !song->playedBars && !song->learnedAt;
    // Each group is judged by itself: a song with hand-set sync points but no practice work gets
    // only the practice part back.
    const bool alignment = keptAlignment && songLacksAlignment;
    const bool practice = keptPractice && songLacksPractice;
    if (!alignment && !practice) return;

    auto current = library_->song(id);
    if (!current) return;
    apply(*current, kept, alignment, practice);
    (void)library_->save(*current);
}

std::optional<Backup::Record> Backup::record(const Song& song, const SongLibrary& library) {
    auto hash = tabHash(song, library);
    if (!hash) return std::nullopt;
    std::vector<SyncPoint> points = handSet(song);
    // A song with nothing worth keeping gives no record, so save() leaves any earlier one under
    // its key in place.
    const bool worthKeeping = !points.empty() || isManual(song.offsetSource) || hasItems(song.trickySections) ||
                              hasItems(song.playedBars) || song.learnedAt;
    if (!worthKeeping) return std::nullopt;

    Record r;
    r.title = song.title;
    r.artist = song.artist;
    r.tabHash = std::move(*hash);
    r.tabOffset = song.tabOffset;
    r.offsetSource = song.offsetSource;
    r.syncPoints = std::move(points);
    r.visibleTracks = song.visibleTracks;
    r.trickySections = song.trickySections;
    if (song.playedBars) r.playedBars = std::vector<std::int64_t>(song.playedBars->begin(), song.playedBars->end());
    r.barCount = song.barCount;
    r.learnedAt = song.learnedAt;
    r.gotItAskedAt = song.gotItAskedAt;
    r.savedAt = Date::now();
    return r;
}

void Backup::apply(Song& song, const Record& record, bool restoreAlignment, bool restorePractice) {
    if (restoreAlignment) {
        song.tabOffset = record.tabOffset;
        song.offsetSource = record.offsetSource;
        // The record holds a plain list but the song an optional one, so an empty list comes back
        // as absent.
        song.syncPoints = record.syncPoints.empty() ? std::nullopt : std::optional(record.syncPoints);
        song.visibleTracks = record.visibleTracks;
    }
    if (restorePractice) {
        song.trickySections = record.trickySections;
        song.barCount = record.barCount;
        song.learnedAt = record.learnedAt;
        song.gotItAskedAt = record.gotItAskedAt;
        song.playedBars = record.playedBars
                              ? std::optional(std::set<std::int64_t>(record.playedBars->begin(), record.playedBars->end()))
                              : std::nullopt;
    }
}

std::string Backup::key(const Song& song) {
    const auto normalised = [](const QString& text) { return trimmedBlanks(text.toLower()); };
    const QString artist = normalised(QString::fromStdString(song.artist.value_or(std::string())));
    const QString title = normalised(QString::fromStdString(song.title));
    // Artist " My Band " and title "Song" give "my band|song" before hashing; a missing artist
    // gives "|song". Renaming a song changes its key, so its old record is no longer found.
    return "song." + hexPrefixOfSha256((artist + u'|' + title).toUtf8(), 12);
}

std::optional<std::string> Backup::tabHash(const Song& song, const SongLibrary& library) {
    // Fixes change the tab's bytes and so its hash; the original, where there is one, keeps the
    // hash steady.
    const std::optional<std::string>& name = song.originalTabFileName ? song.originalTabFileName : song.tabFileName;
    if (!name || !isSafeSongFileName(*name)) return std::nullopt;
    const auto bytes = readWholeFile(library.folder(song.id) / *name);
    if (!bytes) return std::nullopt;
    return hexPrefixOfSha256(QByteArray::fromStdString(*bytes), 16);
}

std::optional<QByteArray> Backup::load(const std::string& key) { return store_->load(key); }

void Backup::store(const QByteArray& bytes, const std::string& key) { store_->store(bytes, key); }

}  // namespace harmolade
