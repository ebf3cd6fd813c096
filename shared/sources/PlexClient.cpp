/*
 * Searches a server for tracks and turns its JSON replies into them. A search starts at the base
 * address and moves on only when that address is unreachable. At each address one hub query gives
 * tracks directly, plus a few artists and albums whose tracks are then fetched one request after
 * another. The state of a running search lives in a shared object that its continuations hold, so
 * it outlasts the call that started it. Request, download and artwork addresses are all built by
 * url(), which adds the token.
 */
#include "shared/sources/PlexClient.h"

#include <memory>
#include <set>
#include <utility>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceJson.h"

namespace harmolade {

namespace {

using sourcing::member;
using sourcing::objectMember;
using sourcing::objectsIn;
using sourcing::textMember;

// The "Metadata" entries of a reply's "MediaContainer"; none when either is missing.
std::vector<json::Json> containerMetadata(const json::Json& reply) {
    const json::Json* container = objectMember(reply, "MediaContainer");
    return container ? objectsIn(member(*container, "Metadata")) : std::vector<json::Json>{};
}

// The first entry of an array of objects; null when it is empty or not such an array.
const json::Json* firstObject(const json::Json& object, const char* key) {
    const json::Json* value = member(object, key);
    if (!value || !value->is_array() || value->empty()) return nullptr;
    // One entry that is no object rules out the whole array, even when the first entry is fine:
    // [{...}, 5] gives null.
    for (const json::Json& entry : *value)
        if (!entry.is_object()) return nullptr;
    // The pointer refers into the array, not to a copy, so it is good only while the JSON it came
    // from lives unchanged.
    return &value->front();
}

// One search at one address: the track hub, then artists' and albums' tracks one request at a time.
struct AddressSearch {
    AddressSearch(PlexClient searching, int wanted, std::stop_token stopping)
        : client(std::move(searching)), limit(wanted), stop(std::move(stopping)) {}

    // A copy, so the search goes on when the PlexClient that started it is gone.
    PlexClient client;
    int limit;
    std::stop_token stop;
    SourceCompletion<std::vector<SourceTrack>> completion;
    // Raw entries in the order they came; duplicates and entries that make no track are dropped
    // only in tracks().
    std::vector<json::Json> candidates;
    std::vector<std::pair<QString, QString>> expansions;  // rating key, path suffix
    std::size_t next = 0;

    // Sets up the run from the hub reply. A reply without a container or hubs leaves both lists
    // empty, and the search then ends with no tracks rather than with an error.
    void found(const json::Json& reply) {
        const json::Json* container = objectMember(reply, "MediaContainer");
        const std::vector<json::Json> hubs = container ? objectsIn(member(*container, "Hub")) : std::vector<json::Json>{};
        candidates = PlexClient::metadata(QStringLiteral("track"), hubs);
        // The count covers entries looked at, not keys found: an artist without a ratingKey among
        // the first two uses up its place, and the third is not taken instead.
        const auto expand = [this](const std::vector<json::Json>& entries, std::size_t count, const QString& suffix) {
            for (std::size_t i = 0; i < entries.size() && i < count; ++i)
                if (auto key = sourcing::identifierMember(entries[i], "ratingKey")) expansions.emplace_back(*key, suffix);
        };
        // Artists are queued before albums, so at most five requests follow: up to two for
        // "allLeaves", then up to three for "children".
        expand(PlexClient::metadata(QStringLiteral("artist"), hubs), 2, QStringLiteral("allLeaves"));
        expand(PlexClient::metadata(QStringLiteral("album"), hubs), 3, QStringLiteral("children"));
    }

    // Sends one expansion and calls itself again from the continuation, so requests run strictly
    // in turn and candidates keep the order of the queue. The captured pointer keeps the run alive
    // between replies.
    static void expandNext(const std::shared_ptr<AddressSearch>& run) {
        // The limit is held against raw candidates, before tracks() filters them. The comparison
        // is by value across signed and unsigned: with a limit of -1 a plain >= would see a huge
        // number, while here the search ends at once.
        if (run->next >= run->expansions.size() || std::cmp_greater_equal(run->candidates.size(), run->limit))
            return run->completion.finish(run->tracks());
        // The index moves on before the request is sent, so the continuation already finds the
        // following expansion and none is asked for twice.
        const auto& [key, suffix] = run->expansions[run->next++];
        // One arg() call fills both places in a single pass; chained calls would also expand a
        // "%2" contained in the key.
        run->client.getJSON(QStringLiteral("/library/metadata/%1/%2").arg(key, suffix), {}, std::nullopt, run->stop)
            .then([run](const SourceResult<json::Json>& reply) {
                // A failed expansion ends the search at this address with its failure, even when
                // earlier candidates would give tracks. If the failure is "unreachable",
                // searchNextAddress starts afresh at the next address.
                if (!reply.ok()) return run->completion.finish(reply.failure());
                for (json::Json& entry : containerMetadata(reply.value())) run->candidates.push_back(std::move(entry));
                expandNext(run);
            });
    }

    std::vector<SourceTrack> tracks() const {
        std::vector<SourceTrack> tracks;
        std::set<QString> seen;
        for (const json::Json& candidate : candidates) {
            if (std::cmp_greater_equal(tracks.size(), limit)) break;
            auto track = client.track(candidate);
            // An id is recorded only for an entry that makes a track, and the first one wins:
            // candidates 7, 9, 7 give tracks 7, 9. A track found directly thus stays ahead of its
            // copy from an album.
            if (track && seen.insert(track->id).second) tracks.push_back(std::move(*track));
        }
        return tracks;
    }
};

// The search over a server's addresses: the next address only while the previous one is unreachable.
struct AddressesSearch {
    AddressesSearch(PlexClient searching, QString text, int wanted, std::stop_token stopping)
        : client(std::move(searching)), query(std::move(text)), limit(wanted), stop(std::move(stopping)) {}

    // Supplies the account, token and sources for each attempt; its own base address stays
    // unchanged, as searchNextAddress works on a copy of the account.
    PlexClient client;
    QString query;
    int limit;
    std::stop_token stop;
    std::vector<QUrl> addresses;
    std::size_t next = 0;
    SourceCompletion<std::vector<SourceTrack>> completion;
};

}  // namespace

PlexClient::PlexClient(const MusicSources& sources, SourceAccount account, QString token,
                       std::chrono::milliseconds requestTimeout)
    : MusicSourceClient(sources), account_(std::move(account)), token_(std::move(token)), requestTimeout_(requestTimeout) {}

void PlexClient::setPlexHeaders(QNetworkRequest& request, const MusicSources& sources) {
    // Plex servers answer in XML unless JSON is asked for, and the replies are read with a JSON
    // parser.
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Plex-Product", MusicSources::appName.toUtf8());
    request.setRawHeader("X-Plex-Version", sources.appVersion().toUtf8());
    request.setRawHeader("X-Plex-Client-Identifier", sources.deviceID().toUtf8());
    request.setRawHeader("X-Plex-Device-Name", sources.deviceName().toUtf8());
}

QUrl PlexClient::url(const QString& path, QueryItems query) const {
    // An empty token leaves the item out altogether. Items are set by name, so these replace any
    // the caller passed under the same names.
    if (!token_.isEmpty()) query[QStringLiteral("X-Plex-Token")] = token_;
    query[QStringLiteral("X-Plex-Client-Identifier")] = sources().deviceID();
    query[QStringLiteral("X-Plex-Product")] = MusicSources::appName;
    return withPath(account_.baseURL, path, query);
}

QUrl PlexClient::artworkURL(const QString& thumb) const {
    // The thumb's path goes along as a query item of the server's picture converter, so a 300 by
    // 300 picture is requested instead of the stored one.
    return url(QStringLiteral("/photo/:/transcode"), {
                                                         {QStringLiteral("url"), thumb},
                                                         {QStringLiteral("width"), QStringLiteral("300")},
                                                         {QStringLiteral("height"), QStringLiteral("300")},
                                                         {QStringLiteral("minSize"), QStringLiteral("1")},
                                                     });
}

QFuture<SourceResult<json::Json>> PlexClient::getJSON(const QString& path, QueryItems query,
                                                      std::optional<std::chrono::milliseconds> timeout,
                                                      std::stop_token stop) const {
    SourceRequest request;
    request.request = QNetworkRequest(url(path, std::move(query)));
    setPlexHeaders(request.request, sources());
    // The continuation captures nothing of this client, which may therefore be destroyed while the
    // request runs; connect() relies on this with its temporary client.
    return sources()
        .data(request, timeout.value_or(requestTimeout_), std::move(stop))
        .then([](const SourceResult<QByteArray>& reply) -> SourceResult<json::Json> {
            if (!reply.ok()) return reply.failure();
            auto answer = sourcing::parsedJson(reply.value());
            // Valid JSON of another kind, such as [] or "ok", is refused here, so callers can look
            // up members without checking the reply's type.
            if (!answer || !answer->is_object()) return SourceError::unexpectedResponse();
            return std::move(*answer);
        });
}

QString PlexClient::withDefaultPort(const QString& typed) {
    QString text = typed.trimmed();
    while (text.endsWith(u'/')) text.chop(1);
    if (!text.contains(QStringLiteral("://")) && !text.contains(u':')) text += QStringLiteral(":32400");
    return text;
}

QFuture<SourceResult<SourceAccount>> PlexClient::connect(const MusicSources& sources, const QString& address,
                                                         const QString& token, std::chrono::milliseconds timeout,
                                                         std::stop_token stop) {
    const std::optional<QUrl> base = fromServerAddress(withDefaultPort(address));
    if (!base) {
        // A bad address is reported through a future that is already finished, so callers handle
        // it like any other failure; no request is sent.
        SourceCompletion<SourceAccount> failed;
        failed.finish(SourceError::badAddress());
        return failed.future();
    }
    // Holds just what the client needs to form its address; the account handed out is made by
    // newAccount() once the server has answered.
    SourceAccount probe;
    probe.kind = SourceKind::plex;
    probe.baseURL = *base;
    return PlexClient(sources, probe, token, timeout)
        .getJSON(QStringLiteral("/"), {}, timeout, std::move(stop))
        .then([&sources, base = *base, address](const SourceResult<json::Json>& reply) -> SourceResult<SourceAccount> {
            if (!reply.ok()) return reply.failure();
            const json::Json* container = objectMember(reply.value(), "MediaContainer");
            if (!container) return SourceError::unexpectedResponse();
            const std::optional<QString> friendlyName = textMember(*container, "friendlyName");
            // Without a friendly name the host is used, and the text as typed when the address has
            // no host.
            const QString name = friendlyName ? *friendlyName : !base.host().isEmpty() ? base.host() : address;
            return sources.newAccount(SourceKind::plex, name, base, std::nullopt,
                                      textMember(*container, "machineIdentifier"));
        });
}

std::vector<json::Json> PlexClient::metadata(const QString& type, const std::vector<json::Json>& hubs) {
    std::vector<json::Json> entries;
    for (const json::Json& hub : hubs) {
        // A missing type is an empty optional, which equals no text, so such a hub is skipped as
        // well.
        if (textMember(hub, "type") != type) continue;
        for (json::Json& entry : objectsIn(member(hub, "Metadata"))) entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<SourceTrack> PlexClient::track(const json::Json& metadata) const {
    if (textMember(metadata, "type") != QStringLiteral("track")) return std::nullopt;
    const auto id = sourcing::identifierMember(metadata, "ratingKey");
    const auto title = textMember(metadata, "title");
    // Of several media or parts only the first counts; format, size and download address all come
    // from it.
    const json::Json* media = firstObject(metadata, "Media");
    const json::Json* part = media ? firstObject(*media, "Part") : nullptr;
    const auto partKey = part ? textMember(*part, "key") : std::nullopt;
    // Id, title and part key are required, as nothing could be listed or fetched without them; the
    // fields below may stay empty.
    if (!id || !title || !partKey) return std::nullopt;

    SourceTrack track;
    track.id = *id;
    track.title = *title;
    // The track's own artist comes first, since on a compilation it differs from the album artist
    // in "grandparentTitle".
    track.artist = textMember(metadata, "originalTitle");
    if (!track.artist) track.artist = textMember(metadata, "grandparentTitle");
    track.album = textMember(metadata, "parentTitle");
    // Milliseconds become seconds with their fraction: 215500 gives 215.5.
    if (const auto milliseconds = sourcing::numberMember(metadata, "duration")) track.duration = *milliseconds / 1000.0;
    std::optional<QString> container = textMember(*part, "container");
    if (!container) container = textMember(*media, "container");
    if (container) {
        const QString extension = container->toLower();
        // Lower-casing comes first, so "MP4" and "mp4" both become "m4a", the usual extension for
        // MP4 files with sound only; "FLAC" becomes "flac".
        track.fileExtension = extension == QLatin1String("mp4") ? QStringLiteral("m4a") : extension;
    }
    track.size = sourcing::wholeNumberMember(*part, "size");
    // The album's picture is preferred, then the track's own, then the artist's; the first one
    // present ends the loop.
    for (const char* key : {"parentThumb", "thumb", "grandparentThumb"}) {
        if (const auto thumb = textMember(metadata, key)) {
            track.artworkURL = artworkURL(*thumb);
            break;
        }
    }
    track.downloadURL = url(*partKey, {{QStringLiteral("download"), QStringLiteral("1")}});
    return track;
}

QFuture<SourceResult<std::vector<SourceTrack>>> PlexClient::searchCurrentAddress(const QString& query, int limit,
                                                                                 std::stop_token stop) const {
    // The stop token is copied here because the original is moved into the first request below;
    // the run needs its own for the expansions.
    auto run = std::make_shared<AddressSearch>(*this, limit, stop);
    QFuture<SourceResult<std::vector<SourceTrack>>> future = run->completion.future();
    const QueryItems items = {
        {QStringLiteral("query"), query},
        {QStringLiteral("limit"), QString::number(limit)},
        {QStringLiteral("includeCollections"), QStringLiteral("0")},
    };
    getJSON(QStringLiteral("/hubs/search"), items, std::nullopt, std::move(stop))
        .then([run](const SourceResult<json::Json>& reply) {
            if (!reply.ok()) return run->completion.finish(reply.failure());
            run->found(reply.value());
            AddressSearch::expandNext(run);
        });
    return future;
}

namespace {

// Tries one address and calls itself for the next. It needs an untried address: search() puts at
// least the base address in the list, and the continuation comes back only when this one was not
// the last.
void searchNextAddress(const std::shared_ptr<AddressesSearch>& run) {
    const std::size_t index = run->next++;
    // With three addresses, indexes 0 and 1 get the fall-back time-out and index 2 the full one; a
    // sole address is also the last and gets the full one.
    const bool last = index + 1 == run->addresses.size();
    const SourceTimeouts& timeouts = run->client.sources().timeouts();
    SourceAccount account = run->client.account();
    account.baseURL = run->addresses[index];
    PlexClient(run->client.sources(), account, run->client.token(), last ? timeouts.request : timeouts.fallback)
        .searchCurrentAddress(run->query, run->limit, run->stop)
        .then([run, last](const SourceResult<std::vector<SourceTrack>>& result) {
            const SourceError* error = result.sourceError();
            const bool unreachable = error && error->kind() == SourceError::Kind::unreachable;
            // An address that answered settles the search, even with an empty list or an error of
            // another kind. The last address's result is passed on whatever it is.
            if (!unreachable || last) return run->completion.finish(result);
            searchNextAddress(run);
        });
}

}  // namespace

QFuture<SourceResult<std::vector<SourceTrack>>> PlexClient::search(const QString& query, int limit,
                                                                   std::stop_token stop) const {
    auto run = std::make_shared<AddressesSearch>(*this, query, limit, std::move(stop));
    // The base address goes first, so it is tried first and the list is never empty.
    run->addresses.push_back(account_.baseURL);
    if (account_.alternateURLs)
        run->addresses.insert(run->addresses.end(), account_.alternateURLs->begin(), account_.alternateURLs->end());
    QFuture<SourceResult<std::vector<SourceTrack>>> future = run->completion.future();
    searchNextAddress(run);
    return future;
}

}  // namespace harmolade
