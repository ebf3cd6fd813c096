#include "app/preparation/SongImporter.h"

#include <QFileInfo>

#include "shared/GuitarProFile.h"
#include "shared/songfile/SongBundle.h"

namespace harmolade {

SongImporter::SongImporter(SongLibrary& library, QObject* parent) : QObject(parent), library_(library) {}

void SongImporter::handle(const QUrl& url) {
    if (!url.isLocalFile()) return;
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (guitarProExtensions().count(extension))
        arrivingTab_ = url;
    else if (extension == QLatin1String(SongBundle::fileExtension))
        incoming_.append(url);
}

void SongImporter::setSongToOpen(std::optional<Song> song) {
    songToOpen_ = std::move(song);
    emit songToOpenChanged();
}

QString SongImporter::songToOpenID() const {
    return songToOpen_ ? QString::fromStdString(songToOpen_->id.toString()) : QString();
}

}  // namespace harmolade
