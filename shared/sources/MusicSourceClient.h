#pragma once
// What every media-server client offers: the account it serves, a track search, and the one track
// download that works alike for all of them.

#include <filesystem>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QNetworkRequest>
#include <QString>

#include "shared/sources/FileDownloader.h"
#include "shared/sources/SourceAccount.h"
#include "shared/sources/SourceResult.h"
#include "shared/sources/SourceTrack.h"

namespace harmolade {

class MusicSources;

class MusicSourceClient {
public:
    virtual ~MusicSourceClient() = default;

    virtual const SourceAccount& account() const = 0;

    // Tracks matching `query`, at most about `limit` of them (the server's largest number of results),
    // in the order the server gives.
    virtual QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString& query, int limit,
                                                                   std::stop_token stop = {}) const = 0;

    // Fetches the track's audio file directly into `folder` (created when missing), under its safe
    // title and extension; a file of that name there is replaced once the new one is whole. Callers
    // pass a folder of their own inside paths::privateTemporaryFolder().
    QFuture<SourceResult<std::filesystem::path>> download(const SourceTrack& track, const std::filesystem::path& folder,
                                                          FileDownloader::Progress progress,
                                                          std::stop_token stop = {}) const;

    const MusicSources& sources() const { return sources_; }

protected:
    explicit MusicSourceClient(const MusicSources& sources) : sources_(sources) {}
    MusicSourceClient(const MusicSourceClient&) = default;

private:
    const MusicSources& sources_;
};

// The GET of the track's download address with its download headers and the download time-out.
QNetworkRequest trackDownloadRequest(const SourceTrack& track, const MusicSources& sources);

// The name the track's file is saved under: its safe title, ".", and its extension, or "audio" when
// it has none or one with anything but ASCII letters and digits.
QString trackFileName(const SourceTrack& track);

}  // namespace harmolade
