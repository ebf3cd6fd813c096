#pragma once
// Fills in a song's tags once from the public song search service: the official spelling of its title,
// the artist, album, genre, year and an artwork address. Every song is asked about once; its
// `metadataLookedUp` records that the attempt was made, whatever came of it. Main thread; the
// answers are read and matched on the thread pool.

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include "shared/Song.h"

class QNetworkAccessManager;

namespace harmolade {

struct AppConfig;
class Scheduler;
class SongLibrary;

class SongMetadata : public QObject {
    Q_OBJECT

public:
    // What one look-up found.
    struct Match {
        QString title;   // bracketed version notes removed, outer blanks trimmed
        QString artist;  // as the service gave it
        std::optional<QString> album;  // every " - Single" removed
        std::optional<QString> genre;
        std::optional<QString> year;  // the first four characters of the release date
        std::optional<QUrl> artworkURL;  // the 600 by 600 picture

        bool operator==(const Match&) const = default;
    };

    // How long one request may take before it counts as failed.
    static constexpr std::chrono::seconds kTimeout{60};

    SongMetadata(QNetworkAccessManager& network, const AppConfig& config, Scheduler& scheduler,
                 std::chrono::milliseconds timeout = kTimeout, QObject* parent = nullptr);
    ~SongMetadata() override;

    // Looks up, one after another, every song of the library's current list that was not looked up yet,
    // applies each answer to the song as it then stands and saves it. Finishes after the last song.
    // Cancelling the future stops it; the song whose answer is still outstanding stays as it was.
    QFuture<void> backfill(SongLibrary& library);

    // The best result for the song; nothing on any failure (transport, time-out, malformed reply, no
    // candidate). The HTTP status is not looked at: a body is read whatever the status.
    QFuture<std::optional<Match>> lookup(const QString& title, const std::optional<QString>& artist);

    // Sets `metadataLookedUp`, and with a match re-spells the title and fills the tags the user did not
    // edit (year and artwork only when the song has none).
    static void apply(const std::optional<Match>& match, Song& song);

    // <base>/search?term=<artist> <title>&media=music&entity=song&limit=10
    static QUrl searchUrl(const QString& base, const QString& title, const std::optional<QString>& artist);
    // The best candidate of a reply body.
    static std::optional<Match> bestMatch(const QByteArray& body, const QString& title,
                                          const std::optional<QString>& artist);
    // Lower-cased, with only letters, marks and numbers kept.
    static QString normalized(const QString& text);
    // Every bracketed version note ("(2011 Remaster)", "[Radio Edit]") removed, outer blanks trimmed.
    static QString withoutVersionNotes(const QString& text);

private:
    QNetworkAccessManager& network_;
    const AppConfig& config_;
    Scheduler& scheduler_;
    std::chrono::milliseconds timeout_;
};

}  // namespace harmolade
