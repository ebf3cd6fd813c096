#include "app/words/SongWordsStore.h"

#include <algorithm>

#include "shared/Song.h"

namespace harmolade {

SongWordsStore::SongWordsStore(SongLibrary& library, QObject* parent) : QObject(parent), library_(library) {}

QFuture<QList<QLocale>> SongWordsStore::languages() const { return QtFuture::makeReadyFuture(QList<QLocale>{}); }

void SongWordsStore::transcribe(const Song& song, const QLocale&) {
    std::erase(queue_, song.id);
    queue_.push_front(song.id);
    emit queueChanged();
}

void SongWordsStore::moveToFront(const Uuid& id) {
    const auto found = std::find(queue_.begin(), queue_.end(), id);
    if (found == queue_.end() || found == queue_.begin()) return;
    queue_.erase(found);
    queue_.push_front(id);
    emit queueChanged();
}

}  // namespace harmolade
