/*
 * Signs in to a Jellyfin or Emby server and searches it for audio tracks. signIn() chains two
 * requests, one for the token and user and one for the server's name. For a search, getJson() adds
 * the account's user and authorization and parses the reply, and items() and artistIDs() build on
 * it. search() starts both at once and leaves the rest to a SearchRun, which the callbacks share
 * and which asks for the artists' tracks in turn before it merges everything into one list.
 */
#include "shared/sources/JellyfinClient.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceJson.h"

namespace harmolade {

namespace {

// Printable ASCII without the double quote, after typographic apostrophes became plain ones and
// accents and full- and half-width forms were folded away.
QString cleanedIdentification(const QString& value) {
    // The result goes between double quotes in the authorization header, where a quote of its own
    // would end the value early. For example, "Café’s Mac" becomes "Cafe's Mac": the curly
    // apostrophe is replaced, é splits into e and an accent mark, and the mark, being above 127,
    // is dropped.
    QString folded;
    folded.reserve(value.size());
    for (QChar c : value) {
        if (c.unicode() == 0x2019) {
            folded += u'\'';
        } else if (c.decompositionTag() == QChar::Wide || c.decompositionTag() == QChar::Narrow) {
            // Canonical decomposition leaves full- and half-width forms alone, so without this
            // step a full-width A would be dropped below instead of becoming a plain A.
            folded += c.decomposition();
        } else {
            folded += c;
        }
    }
    QString cleaned;
    for (QChar c : folded.normalized(QString::NormalizationForm_D)) {
        const char16_t u = c.unicode();
        if (u >= 32 && u <= 127 && u != u'"') cleaned += c;
    }
    return cleaned;
}

using sourcing::objectMember;
using sourcing::textMember;

// The "Items" of a reply when it is an array of objects; otherwise none.
std::vector<json::Json> itemsOf(const json::Json& reply) { return sourcing::objectsIn(sourcing::member(reply, "Items")); }

}  // namespace

JellyfinClient::JellyfinClient(const MusicSources& sources, SourceAccount account, QString token)
    : MusicSourceClient(sources), account_(std::move(account)), token_(std::move(token)) {}

QString JellyfinClient::authorizationValue(const MusicSources& sources, const std::optional<QString>& token) {
    const auto part = [](const char* name, const QString& value) {
        return QString::fromLatin1(name) + QStringLiteral("=\"") + value + u'"';
    };
    // Gives MediaBrowser Client="…", Device="…", DeviceId="…", Version="…", with Token="…" added
    // at the end when there is one.
    QStringList parts = {
        part("Client", cleanedIdentification(MusicSources::appName)),
        part("Device", cleanedIdentification(sources.deviceName())),
        part("DeviceId", cleanedIdentification(sources.deviceID())),
        part("Version", cleanedIdentification(sources.appVersion())),
    };
    if (token) parts.append(part("Token", *token));
    return QStringLiteral("MediaBrowser ") + parts.join(QStringLiteral(", "));
}

// Emby gets the value under its own header name and the token once more in a header by itself; any
// other kind gets the standard Authorization header. Without a token, as during sign-in, the
// request carries just the identification of the application and device.
void JellyfinClient::authorize(QNetworkRequest& request, SourceKind kind, const MusicSources& sources,
                               const std::optional<QString>& token) {
    const QByteArray value = authorizationValue(sources, token).toUtf8();
    if (kind == SourceKind::emby) {
        request.setRawHeader("X-Emby-Authorization", value);
        if (token) request.setRawHeader("X-Emby-Token", token->toUtf8());
    } else {
        request.setRawHeader("Authorization", value);
    }
}

QFuture<SourceResult<JellyfinClient::SignedIn>> JellyfinClient::signIn(const MusicSources& sources, SourceKind kind,
                                                                       const QString& address, const QString& username,
                                                                       const QString& password, std::stop_token stop) {
    // Carries the sign-in from one reply to the next: the first callback fills in token and
    // userID, the second builds the account from them.
    struct Pending {
        SourceCompletion<SignedIn> completion;
        std::stop_token stop;
        QUrl base;
        QString token;
        QString userID;
    };
    auto pending = std::make_shared<Pending>();
    pending->stop = stop;
    QFuture<SourceResult<SignedIn>> future = pending->completion.future();

    // An address that yields no URL ends the sign-in before a request is sent.
    const std::optional<QUrl> base = fromServerAddress(address);
    if (!base) {
        pending->completion.finish(SourceError::badAddress());
        return future;
    }
    pending->base = *base;

    json::OrderedJson credentials = json::OrderedJson::object();
    credentials["Username"] = username.toStdString();
    credentials["Pw"] = password.toStdString();
    SourceRequest request;
    request.method = "POST";
    request.request = QNetworkRequest(withPath(*base, QStringLiteral("Users/AuthenticateByName")));
    request.request.setRawHeader("Content-Type", "application/json");
    authorize(request.request, kind, sources, std::nullopt);
    request.body = QByteArray::fromStdString(credentials.dump());

    // Holds sources by reference, as does the callback below, so sources must outlive both
    // requests.
    const auto finishWithServerName = [&sources, kind, username, address, pending](SourceResult<QByteArray> reply) {
        // A stop that arrives after the password was accepted still ends as cancelled, and no
        // account is created.
        if (reply.isCancelled() || pending->stop.stop_requested()) {
            pending->completion.finish(SourceResult<SignedIn>::cancelled());
            return;
        }
        // The server's own name when it tells one; any failure here only costs the name.
        QString name = pending->base.host().isEmpty() ? address : pending->base.host();
        if (reply.ok())
            if (const auto info = sourcing::parsedJson(reply.value()))
                if (const auto serverName = textMember(*info, "ServerName"); serverName && !serverName->isEmpty())
                    name = *serverName;
        pending->completion.finish(SignedIn{
            sources.newAccount(kind, name, pending->base, username, pending->userID),
            pending->token,
        });
    };

    sources.data(request, sources.timeouts().request, stop)
        .then([&sources, pending, finishWithServerName](SourceResult<QByteArray> reply) {
            if (!reply.ok()) {
                // Jellyfin answers a wrong password with 400 or 500 as well as 401.
                const SourceError* error = reply.sourceError();
                // So 400 and 500 become signInFailed, while a 503, for example, is passed on as it
                // came.
                if (error && error->kind() == SourceError::Kind::server && (error->status() == 400 || error->status() == 500))
                    pending->completion.finish(SourceError::signInFailed());
                else
                    pending->completion.finish(reply.failure());
                return;
            }
            // Each step yields nothing when the one before it did, so a reply that isn't JSON, has
            // no User or lacks an Id ends at the single check below.
            const auto answer = sourcing::parsedJson(reply.value());
            const auto token = answer ? textMember(*answer, "AccessToken") : std::nullopt;
            const json::Json* user = answer ? objectMember(*answer, "User") : nullptr;
            const auto userID = user ? textMember(*user, "Id") : std::nullopt;
            if (!token || !userID) {
                pending->completion.finish(SourceError::unexpectedResponse());
                return;
            }
            pending->token = *token;
            pending->userID = *userID;

            // From here the sign-in can only succeed or be cancelled, since finishWithServerName
            // treats a failed reply as a missing name. The request is sent without authorization.
            SourceRequest info;
            info.request = QNetworkRequest(withPath(pending->base, QStringLiteral("System/Info/Public")));
            sources.data(info, sources.timeouts().request, pending->stop).then(finishWithServerName);
        });
    return future;
}

QFuture<SourceResult<json::Json>> JellyfinClient::getJson(const QString& path, QueryItems query,
                                                          std::stop_token stop) const {
    // Replaces a userId the caller may have put in the query; an account without a user ID sends
    // none.
    if (account_.userID) query[QStringLiteral("userId")] = *account_.userID;
    SourceRequest request;
    request.request = QNetworkRequest(withPath(account_.baseURL, path, query));
    authorize(request.request, account_.kind, sources(), token_);
    return sources()
        .data(request, sources().timeouts().request, std::move(stop))
        .then([](const SourceResult<QByteArray>& reply) -> SourceResult<json::Json> {
            // A failed request passes through unchanged; a reply that arrived but isn't JSON
            // becomes unexpectedResponse.
            if (!reply.ok()) return reply.failure();
            auto answer = sourcing::parsedJson(reply.value());
            if (!answer) return SourceError::unexpectedResponse();
            return std::move(*answer);
        });
}

QFuture<SourceResult<std::vector<json::Json>>> JellyfinClient::items(QueryItems query, std::stop_token stop) const {
    // Set after the caller's entries, so these four hold for the name search and the artists'
    // tracks alike.
    query[QStringLiteral("IncludeItemTypes")] = QStringLiteral("Audio");
    query[QStringLiteral("Recursive")] = QStringLiteral("true");
    query[QStringLiteral("Fields")] = QStringLiteral("MediaSources");
    query[QStringLiteral("EnableImages")] = QStringLiteral("true");
    return getJson(QStringLiteral("Items"), std::move(query), std::move(stop))
        .then([](const SourceResult<json::Json>& reply) -> SourceResult<std::vector<json::Json>> {
            if (!reply.ok()) return reply.failure();
            // A reply without an Items array counts as a search that found nothing, not as a
            // failure.
            return itemsOf(reply.value());
        });
}

QFuture<SourceResult<std::vector<QString>>> JellyfinClient::artistIDs(const QString& text, std::stop_token stop) const {
    // The limit of 3 goes with SearchRun::kArtists, which caps how many of these IDs are used; to
    // search more artists, raise both.
    const QueryItems query = {{QStringLiteral("searchTerm"), text}, {QStringLiteral("Limit"), QStringLiteral("3")}};
    return getJson(QStringLiteral("Artists"), query, std::move(stop))
        .then([](const SourceResult<json::Json>& reply) -> SourceResult<std::vector<QString>> {
            if (!reply.ok()) return reply.failure();
            std::vector<QString> ids;
            for (const json::Json& item : itemsOf(reply.value()))
                if (auto id = textMember(item, "Id")) ids.push_back(std::move(*id));
            return ids;
        });
}

namespace {

// One search: the name and artist searches at once, then the artists' tracks one after another.
struct SearchRun {
    SearchRun(JellyfinClient searching, int wanted, std::stop_token stop)
        : client(std::move(searching)), limit(wanted), callerStop(std::move(stop)) {}

    // A copy, so the search doesn't depend on the client object that search() was called on.
    JellyfinClient client;
    int limit;
    std::stop_token callerStop;
    std::stop_source requests;  // stops every request of this search
    // Passes the caller's stop on to requests; finish() takes it down.
    std::optional<std::stop_callback<std::function<void()>>> forwardStop;
    SourceCompletion<std::vector<SourceTrack>> completion;

    // Both stay empty until their search has answered, which is how firstSearchesDone() knows
    // whether to wait.
    std::optional<SourceResult<std::vector<json::Json>>> named;
    std::optional<SourceResult<std::vector<QString>>> artists;
    // Raw items in the order they arrived: matches by name first, then each artist's tracks.
    std::vector<json::Json> candidates;
    std::size_t nextArtist = 0;

    static constexpr std::size_t kArtists = 3;

    // Each way the search can end comes through here, so a stop by the caller overrides even a
    // finished list of tracks.
    void finish(SourceResult<std::vector<SourceTrack>> result) {
        if (callerStop.stop_requested()) result = SourceResult<std::vector<SourceTrack>>::cancelled();
        completion.finish(std::move(result));
        forwardStop.reset();
    }

    // Both first searches are in: the first real failure ends the search, else the artists' tracks.
    static void firstSearchesDone(const std::shared_ptr<SearchRun>& run) {
        // Called after each of the two searches; the earlier call finds the other result empty and
        // leaves the work to the later one.
        if (!run->named || !run->artists) return;
        if (run->callerStop.stop_requested()) return run->finish(SourceResult<std::vector<SourceTrack>>::cancelled());
        // A search that fails stops the other, which may then come back as cancelled. Cancelled
        // results are therefore skipped in the first two checks: if the artist search fails with
        // server(503) and the name search is cancelled, the caller gets server(503). The two
        // checks after them take what is left, so value() below is reached with both results good.
        if (!run->named->ok() && !run->named->isCancelled()) return run->finish(run->named->failure());
        if (!run->artists->ok() && !run->artists->isCancelled()) return run->finish(run->artists->failure());
        if (!run->named->ok()) return run->finish(run->named->failure());
        if (!run->artists->ok()) return run->finish(run->artists->failure());
        run->candidates = run->named->value();
        nextArtistTracks(run);
    }

    // Handles one artist per call and is called again from the reply, until the artists run out or
    // there are enough candidates. Needs run->artists to hold a successful result.
    static void nextArtistTracks(const std::shared_ptr<SearchRun>& run) {
        const std::vector<QString>& ids = run->artists->value();
        const std::size_t artistCount = std::min(ids.size(), kArtists);
        // cmp_greater_equal compares the unsigned size with the signed limit by value, so a
        // negative limit counts as reached; a plain comparison would turn it into a huge number.
        if (run->nextArtist >= artistCount || std::cmp_greater_equal(run->candidates.size(), run->limit))
            return run->finish(run->tracks());
        const QString& id = ids[run->nextArtist++];
        // Asks just for what is still needed: with a limit of 20 and 14 candidates, 6. The check
        // above keeps this number at 1 or more.
        const QueryItems query = {
            {QStringLiteral("ArtistIds"), id},
            {QStringLiteral("SortBy"), QStringLiteral("Album,ParentIndexNumber,IndexNumber")},
            {QStringLiteral("Limit"), QString::number(run->limit - static_cast<int>(run->candidates.size()))},
        };
        run->client.items(query, run->requests.get_token()).then([run](SourceResult<std::vector<json::Json>> reply) {
            // One artist's failure ends the whole search, and the candidates gathered so far are
            // not delivered.
            if (!reply.ok()) return run->finish(reply.failure());
            for (json::Json& item : std::move(reply).value()) run->candidates.push_back(std::move(item));
            nextArtistTracks(run);
        });
    }

    std::vector<SourceTrack> tracks() const {
        std::vector<SourceTrack> tracks;
        std::set<QString> seen;
        for (const json::Json& item : candidates) {
            // An item that gives no track is left out. insert() reports true for the first track
            // with an ID, so a match by name wins over the same track found through its artist.
            // The limit counted candidates before this, so the list can be shorter: 14 matches by
            // name and 6 artist tracks, 4 of them repeats, give 16.
            auto track = client.track(item);
            if (track && seen.insert(track->id).second) tracks.push_back(std::move(*track));
        }
        return tracks;
    }
};

}  // namespace

QFuture<SourceResult<std::vector<SourceTrack>>> JellyfinClient::search(const QString& query, int limit,
                                                                       std::stop_token stop) const {
    auto run = std::make_shared<SearchRun>(*this, limit, stop);
    QFuture<SourceResult<std::vector<SourceTrack>>> future = run->completion.future();
    if (stop.stop_requested()) {
        run->finish(SourceResult<std::vector<SourceTrack>>::cancelled());
        return future;
    }
    // Registered before the first request, and run at once if the stop has come since the check
    // above. It captures a copy of the stop source, which shares its state with the run's own;
    // capturing the run would make the run keep itself alive.
    run->forwardStop.emplace(stop, std::function<void()>([requests = run->requests]() mutable {
                                 requests.request_stop();
                             }));

    const QueryItems byName = {{QStringLiteral("searchTerm"), query}, {QStringLiteral("Limit"), QString::number(limit)}};
    items(byName, run->requests.get_token()).then([run](SourceResult<std::vector<json::Json>> reply) {
        if (!reply.ok()) run->requests.request_stop();  // no use waiting for the other
        // If the stop above makes the artist search answer at once, its call to
        // firstSearchesDone() still finds named empty, and the call below goes on with both
        // results.
        run->named = std::move(reply);
        SearchRun::firstSearchesDone(run);
    });
    // Started without waiting for the name search. If that one has already failed, this token is
    // already stopped.
    artistIDs(query, run->requests.get_token()).then([run](SourceResult<std::vector<QString>> reply) {
        if (!reply.ok()) run->requests.request_stop();
        run->artists = std::move(reply);
        SearchRun::firstSearchesDone(run);
    });
    return future;
}

}  // namespace harmolade
