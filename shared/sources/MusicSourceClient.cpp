/*
 * Turns a track into a file on disk, the same way for every kind of server. The track already
 * carries its download address and headers, so download() only has to derive a file name, build
 * the request and hand both to FileDownloader on the shared network manager. The file name is
 * settled before any request is made.
 */
#include "shared/sources/MusicSourceClient.h"

#include <QFile>

#include "core/Precondition.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

// The extension comes from the server ("mp3/../../x" is a possible answer): only letters and digits.
bool isPlainExtension(const QString& extension) {
    for (QChar c : extension) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))) return false;
    }
    return true;
}

}  // namespace

QString trackFileName(const SourceTrack& track) {
    // "flac" is kept, while "mp3/../../x" fails on its first "/" and the file ends in ".audio".
    const QString extension = track.fileExtension && isPlainExtension(*track.fileExtension) ? *track.fileExtension
                                                                                            : QStringLiteral("audio");
    return MusicSources::safeFileName(track.title) + u'.' + extension;
}

QNetworkRequest trackDownloadRequest(const SourceTrack& track, const MusicSources& sources) {
    QNetworkRequest request(track.downloadURL);
    for (const auto& [name, value] : track.downloadHeaders) request.setRawHeader(name.toUtf8(), value.toUtf8());
    // The time-out counts time without data moving, not the length of the whole transfer, so a
    // large file may take longer than this value.
    request.setTransferTimeout(static_cast<int>(sources.timeouts().download.count()));
    return request;
}

QFuture<SourceResult<std::filesystem::path>> MusicSourceClient::download(const SourceTrack& track,
                                                                          const std::filesystem::path& folder,
                                                                          FileDownloader::Progress progress,
                                                                          std::stop_token stop) const {
    // The name is checked before it is joined to the folder, because in std::filesystem a
    // right-hand path starting with "/" replaces the folder instead of extending it.
    const QString name = trackFileName(track);
    // safeFileName() and the extension rule leave no separator and no leading dot.
    HARMOLADE_PRECONDITION(!name.contains(u'/') && !name.startsWith(u'.'));
    return FileDownloader::download(sources_.network(), trackDownloadRequest(track, sources_),
                                    folder / QFile::encodeName(name).toStdString(), std::move(progress),
                                    std::move(stop));
}

}  // namespace harmolade
