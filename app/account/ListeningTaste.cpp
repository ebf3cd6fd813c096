/*
 * Carries the play counts of the local music library to the server and keeps the rules for when
 * that may happen. link() asks for access, stores the linked flag and forces the first upload;
 * upload() checks its conditions, reads the library on the long-work pool, sends the list and,
 * once it is accepted, records when and for which key. Later unforced uploads are held against
 * that record, and unlink() wipes it. Both an accepted upload and an unlinking are announced
 * through the shared notifier.
 */
#include "app/account/ListeningTaste.h"

#include <cmath>

#include <QLoggingCategory>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/account/WhenFinished.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "core/Uuid.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcListening, "org.harmolade.Harmolade.listening")

QDateTime dateTime(Date date) {
    // Rounds to the nearest millisecond instead of cutting off: 1.9996 s becomes 1999.6 and is
    // stored as 2000.
    return QDateTime::fromMSecsSinceEpoch(std::llround(date.unixTime() * 1000.0), Qt::UTC);
}

}  // namespace

ListeningTasteNotifier& ListeningTasteNotifier::shared() {
    static ListeningTasteNotifier notifier;
    return notifier;
}

// Optional fields are left out when they have no value, so no null is sent for them.
json::OrderedJson toJson(const ListeningTaste::Listened& listened) {
    json::OrderedJson o = json::OrderedJson::object();
    o["artist"] = listened.artist;
    o["title"] = listened.title;
    if (listened.appleId) o["appleId"] = *listened.appleId;
    o["plays"] = listened.plays;
    if (listened.lastPlayed) o["lastPlayed"] = apiDateText(*listened.lastPlayed);
    o["owned"] = listened.owned;
    return o;
}

json::OrderedJson toJson(const ListeningTaste::Upload& upload) {
    json::OrderedJson songs = json::OrderedJson::array();
    for (const auto& song : upload.songs) songs.push_back(toJson(song));
    return json::OrderedJson{{"source", upload.source}, {"library", upload.library}, {"songs", std::move(songs)}};
}

std::vector<ListeningTaste::Listened> listenedSongs(std::vector<MacMusicLibrary::Played> played) {
    // Nothing is sorted here: the cut keeps the first entries in the order they were given, so of
    // 2,500 songs the last 500 fall away.
    if (played.size() > ListeningTaste::kMostSongs) played.resize(ListeningTaste::kMostSongs);
    std::vector<ListeningTaste::Listened> songs;
    songs.reserve(played.size());
    for (auto& song : played)
        songs.push_back({std::move(song.artist), std::move(song.title), std::nullopt, song.plays, song.lastPlayed, song.owned});
    return songs;
}

ListeningTaste::ListeningTaste(Settings& settings, AccountStore& account, Analytics& analytics,
                               std::shared_ptr<MacMusicLibrary> library, const Scheduler& clock, QObject* parent)
    : QObject(parent),
      settings_(settings),
      account_(account),
      analytics_(analytics),
      library_(std::move(library)),
      clock_(clock) {}

bool ListeningTaste::isLinked() const { return settings_.value(keys::listeningAppleMusicLinked); }

QFuture<bool> ListeningTaste::link() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    const auto library = library_;
    whenFinished(QtConcurrent::run(&longWorkPool(), [library] { return library->isReadable(); }), this,
                 [this, promise](const QFuture<bool>& asked) {
                     // A task that ended without a result counts as a refusal; result() may only
                     // be asked for when there is one.
                     const bool granted = asked.resultCount() > 0 && asked.result();
                     analytics_.capture(AnalyticsEvent::musicAccessResult, {{"granted", granted}});
                     if (!granted) {
                         promise->addResult(false);
                         promise->finish();
                         return;
                     }
                     // Has to come before upload(), which returns at once while the library is not
                     // linked.
                     settings_.setValue(keys::listeningAppleMusicLinked, true);
                     // The upload's future carries no outcome, so link() finishes with true even
                     // when the server could not be reached; the link itself stands.
                     whenFinished(upload(true), this, [promise](const QFuture<void>&) {
                         promise->addResult(true);
                         promise->finish();
                     });
                 });
    return future;
}

void ListeningTaste::unlink() {
    settings_.setValue(keys::listeningAppleMusicLinked, false);
    settings_.remove(keys::listeningUploadedAt);
    settings_.remove(keys::listeningUploadedFor);
    // Sent before the checks below, so listeners hear of the unlinking also when nobody is signed
    // in and no request follows.
    emit ListeningTasteNotifier::shared().uploaded();

    if (!account_.isSignedIn()) return;
    const auto token = Keychain::read(Keychain::sessionToken);
    if (!token) return;
    const auto query = libraryQuery();
    if (!query) return;
    (void)account_.api().request("DELETE", QStringLiteral("/v1/listening"), *query, std::nullopt, token);
}

QFuture<void> ListeningTaste::upload(bool force, std::stop_token stop) {
    if (!isLinked() || !account_.isSignedIn()) return QtFuture::makeReadyFuture();
    const auto token = Keychain::read(Keychain::sessionToken);
    if (!token || !account_.account()) return QtFuture::makeReadyFuture();
    const auto identity = libraryIdentity();
    if (!identity) return QtFuture::makeReadyFuture();
    // Account id and library identity together: after a switch to another account the key differs,
    // so the first account's 24-hour limit does not hold back the second.
    const QString uploadKey = QString::fromStdString(account_.account()->id.toString()) + u'/' + *identity;
    if (!force && uploadedRecently(uploadKey)) return QtFuture::makeReadyFuture();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const auto library = library_;
    auto collected = QtConcurrent::run(&longWorkPool(), [library] { return listenedSongs(library->played()); });
    whenFinished(collected, this, [this, promise, token, identity, uploadKey, stop](
                                      const QFuture<std::vector<Listened>>& songs) {
        // Reading the library can take a while, so a stop is looked for before anything is sent;
        // the same stop token also goes along with the request.
        if (songs.resultCount() == 0 || stop.stop_requested()) {
            promise->finish();
            return;
        }
        const Upload body{"apple_music", identity->toStdString(), songs.result()};
        const auto sent = account_.api().send("PUT", QStringLiteral("/v1/listening"), body, token, stop);
        whenFinished(sent, this, [this, promise, uploadKey](const QFuture<ApiResult<QByteArray>>& reply) {
            // Only an accepted upload moves the record; after a failure the old time and key stay,
            // so the attempt does not use up the interval.
            if (reply.resultCount() > 0 && reply.result().ok()) {
                settings_.setValue(keys::listeningUploadedAt, dateTime(clock_.now()));
                settings_.setValue(keys::listeningUploadedFor, uploadKey);
                emit ListeningTasteNotifier::shared().uploaded();
            }
            promise->finish();
        });
    });
    return future;
}

std::optional<ApiQuery> ListeningTaste::libraryQuery() {
    const auto identity = libraryIdentity();
    if (!identity) return std::nullopt;
    return ApiQuery{{QStringLiteral("library"), *identity}};
}

std::optional<QString> ListeningTaste::libraryIdentity() {
    if (auto stored = Keychain::read(Keychain::listeningLibrary)) return stored;
    const QString made = QString::fromStdString(Uuid::random().toString());
    // The identity is handed out only once it has been written, so the next call reads the same
    // one back.
    if (const auto kept = Keychain::write(made, Keychain::listeningLibrary, true); !kept) {
        qCWarning(lcListening).noquote() << "the music library's identity could not be kept:"
                                         << QString::fromStdString(kept.error().message);
        return std::nullopt;
    }
    return made;
}

// Recent means the same key and an age below 86,400 s: 86,399 s after the last accepted upload
// this is true, at 86,400 s false. Without a matching key or a stored time the upload is due.
bool ListeningTaste::uploadedRecently(const QString& uploadKey) const {
    if (settings_.value(keys::listeningUploadedFor) != uploadKey) return false;
    const auto at = settings_.stored(keys::listeningUploadedAt);
    if (!at) return false;
    const double age = clock_.now().unixTime() - static_cast<double>(at->toMSecsSinceEpoch()) / 1000.0;
    return age < kUploadIntervalSeconds;
}

}  // namespace harmolade
