#include "app/preparation/SongPreparer.h"

#include "app/shell/SongLibrary.h"

namespace harmolade {

SongPreparer::SongPreparer(SongLibrary& library, QObject* parent) : QObject(parent), library_(library) {}

std::optional<SongPreparer::Status> SongPreparer::status(const Uuid& id) const {
    const auto found = status_.find(id);
    if (found == status_.end()) return std::nullopt;
    return found->second;
}

void SongPreparer::prepare(const Song& song) {
    const auto current = status(song.id);
    if (current && current->kind != Status::Kind::failed) return;
    status_[song.id] = Status{};
    queue_.push_back(song.id);
    emit statusChanged();
}

void SongPreparer::resumePending() {
    bool queued = false;
    for (const Song& song : library_.songs()) {
        if (song.stemsReady || song.audioFileName.empty()) continue;
        const auto current = status(song.id);
        if (current && current->kind != Status::Kind::failed) continue;
        status_[song.id] = Status{};
        queue_.push_back(song.id);
        queued = true;
    }
    if (queued) emit statusChanged();
}

}  // namespace harmolade
