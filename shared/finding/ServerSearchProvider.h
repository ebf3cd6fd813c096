#pragma once
// The song search over one connected media server, through its account's client.

#include <memory>

#include <QLocale>

#include "shared/finding/SongSearchProvider.h"
#include "shared/sources/MusicSourceClient.h"

namespace harmolade {

class ServerSearchProvider final : public SongSearchProvider {
public:
    // The most tracks asked of the server.
    static constexpr int limit = 25;

    // Shares the client with whoever made it.
    explicit ServerSearchProvider(std::shared_ptr<const MusicSourceClient> client);

    // The account's id, upper case.
    QString id() const override;
    // The account's name.
    QString name() const override;
    QString symbol() const override;

    // Asks the server on its network manager's thread. The client's failure fails the section with
    // its own sentence.
    QFuture<SearchAnswer> find(const QString& text, std::stop_token stop) const override;

    // The hit of one track: "<ACCOUNT-UUID>/<track id>", the track's own fields, and the whole track.
    static FoundSong hit(const SourceAccount& account, const SourceTrack& track, const QLocale& locale = QLocale());
    // The upper-case extension and the size as a file size, whichever are there, joined by " · ";
    // empty when neither is.
    static QString detail(const SourceTrack& track, const QLocale& locale = QLocale());

private:
    std::shared_ptr<const MusicSourceClient> client_;
};

}  // namespace harmolade
