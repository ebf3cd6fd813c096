#include "app/library/LibraryViewModel.h"

#include "app/preparation/ImportQueue.h"
#include "app/preparation/SongImporter.h"
#include "app/shell/SongLibrary.h"

namespace harmolade {

LibraryViewModel::LibraryViewModel(SongLibrary& library, SongImporter& importer, ImportQueue& queue, QObject* parent)
    : QObject(parent), library_(library), importer_(importer), queue_(queue) {
    connect(&library_, &SongLibrary::songsChanged, this, &LibraryViewModel::rowsChanged);
    connect(&importer_, &SongImporter::songToOpenChanged, this, &LibraryViewModel::rowsChanged);
}

QStringList LibraryViewModel::rows() const {
    QStringList rows;
    for (const Song& song : library_.songs()) {
        QString row = QString::fromStdString(song.title);
        if (song.artist && !song.artist->empty()) row += QStringLiteral(" \u2014 ") + QString::fromStdString(*song.artist);
        rows << row;
    }
    return rows;
}

int LibraryViewModel::openedRow() const {
    const auto& wanted = importer_.songToOpen();
    if (!wanted) return -1;
    const auto& songs = library_.songs();
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (songs[i].id == wanted->id) return static_cast<int>(i);
    return -1;
}

void LibraryViewModel::addPickedFile(const QUrl& file) {
    if (!file.isLocalFile()) return;
    (void)queue_.add(file.toLocalFile().toStdString(), std::nullopt, std::nullopt, "file");
}

}  // namespace harmolade
