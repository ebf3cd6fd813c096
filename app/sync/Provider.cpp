/*
 * Answers requests from a list of offers in memory and writes a song file when one is first asked
 * for. A request copies its offer under `lock`, lets go, and only then works under `building_`, so
 * a slow write doesn't hold up the catalogue or a new offer. The file is written under a staged
 * name and renamed when complete, so a file under its final name can be handed out as it is.
 */
#include "app/sync/Provider.h"

#include <system_error>

#include "app/shell/LongWork.h"
#include "shared/BundledSong.h"
#include "shared/songfile/SongBundle.h"

namespace harmolade {

namespace fs = std::filesystem;

Provider::Provider(fs::path outbox, std::string createdBy)
    : outbox_(std::move(outbox)), createdBy_(std::move(createdBy)) {}

void Provider::offer(std::vector<Offered> offers) {
    std::map<QString, Offered> byId;
    QList<sync::SongEntry> order;
    order.reserve(static_cast<qsizetype>(offers.size()));
    for (Offered& each : offers) {
        order.append(each.entry);
        const QString id = each.entry.songId;
        byId.try_emplace(id, std::move(each));
    }
    offered_ = std::move(byId);
    order_ = std::move(order);
}

void Provider::setOnLog(LogHandler handler) {
    auto shared = handler ? std::make_shared<const LogHandler>(std::move(handler)) : nullptr;
    const std::lock_guard guard(logLock_);
    onLog_ = std::move(shared);
}

QString Provider::stem(const sync::SongEntry& entry) {
    // An id "A" with an audio hash starting "0123456789abcdef" and no tab gives
    // "A-0123456789ab-none". A changed recording or tab changes the name, so the older file is no
    // longer found.
    return entry.songId + u'-' + entry.audioHash.left(12) + u'-' +
           (entry.tabHash ? entry.tabHash->left(12) : QStringLiteral("none"));
}

QString Provider::fileName(const sync::SongEntry& entry) {
    return stem(entry) + u'.' + QLatin1String(SongBundle::fileExtension);
}

QList<sync::SongEntry> Provider::catalog() {
    const std::lock_guard guard(lock);
    return order_;
}

bool Provider::isAllowed(const QString& peer) {
    const std::lock_guard guard(lock);
    return allowed_.contains(peer);
}

void Provider::log(const QString& line) {
    // The shared pointer is copied under the lock and called after it is released. A handler
    // replaced meanwhile stays alive until its call returns, and a handler that logs or sets
    // another one doesn't deadlock.
    std::shared_ptr<const LogHandler> handler;
    {
        const std::lock_guard guard(logLock_);
        handler = onLog_;
    }
    if (handler) (*handler)(line);
}

std::optional<QString> Provider::songFile(const QString& songId) {
    std::optional<Offered> found;
    {
        const std::lock_guard guard(lock);
        const auto it = offered_.find(songId);
        if (it == offered_.end()) return std::nullopt;
        found = it->second;
    }
    const std::lock_guard building(building_);
    std::error_code ignored;
    fs::create_directories(outbox_, ignored);

    const QString name = fileName(found->entry);
    const fs::path final = outbox_ / name.toStdString();
    // Checked under `building_`: a request that waited while another made the same file finds it
    // here and writes nothing.
    if (fs::exists(final, ignored)) return QString::fromStdString(final.string());

    const fs::path staged = outbox_ / (stem(found->entry) + QStringLiteral(".staged")).toStdString();
    const BundledSongRecord record(found->song);
    // The long-work pool's free threads compress the stems beside this engine thread.
    const Result<void> written =
        SongBundle::write(record, found->folder, staged, createdBy_, [](double) {}, &longWorkPool(), quittingToken());
    ++made_;
    std::error_code moved;
    if (written) fs::rename(staged, final, moved);
    if (!written || moved) {
        fs::remove_all(staged, ignored);
        log(QStringLiteral("Couldn't make the song file of %1: %2")
                .arg(songId, written ? QString::fromStdString(moved.message())
                                     : QString::fromStdString(written.error().message)));
        return std::nullopt;
    }
    // Only after success, so a failed attempt leaves the song's earlier files. Removes those and
    // any staged leftovers.
    prune(name, found->entry.songId);
    return QString::fromStdString(final.string());
}

void Provider::prune(const QString& keeping, const QString& songId) {
    std::error_code error;
    fs::directory_iterator items(outbox_, error);
    if (error) return;
    for (const fs::directory_entry& item : items) {
        const QString name = QString::fromStdString(item.path().filename().string());
        if (name == keeping || !name.startsWith(songId)) continue;
        std::error_code ignored;
        fs::remove_all(item.path(), ignored);
    }
}

}  // namespace harmolade
