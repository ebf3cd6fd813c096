/*
 * Speaks to a Subsonic server: url() builds an address with the sign-in in it, request() fetches
 * it and unwraps the JSON envelope, and search() turns the songs found into tracks. Connecting
 * pings with the salted token first and, only if the server refuses that form, once more with the
 * password form. The form that worked is recorded in the account's legacyAuth, which url() reads
 * for later calls. Replies are handled in continuations that copy the account data they need, but
 * connect() holds its MusicSources by reference, so that object must outlive a pending connection.
 */
#include "shared/sources/SubsonicClient.h"

#include <memory>

#include <QCryptographicHash>
#include <QNetworkRequest>

#include "core/Uuid.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceJson.h"

namespace harmolade {

namespace {

using sourcing::textMember;

// Twelve lower-case hexadecimal digits from a fresh random UUID.
QString newSalt() {
    QString text = QString::fromStdString(Uuid::random().toString());
    // The hyphens go first: the text form has one after the eighth digit, which would otherwise
    // fall within the twelve.
    text.remove(u'-');
    return text.left(12).toLower();
}

// The account named after the server's software ("Navidrome on 192.168.1.7"), or its host alone.
SourceAccount named(SourceAccount account, const json::Json& ping) {
    QString host = account.baseURL.host();
    if (host.isEmpty()) host = QStringLiteral("server");
    const QString type = textMember(ping, "type").value_or(QString());
    if (type.isEmpty()) {
        account.name = host;
    } else {
        // A first character outside the basic plane takes two UTF-16 units, which must be
        // upper-cased together. For "navidrome" one unit is taken, giving "Navidrome".
        const qsizetype first = type.at(0).isHighSurrogate() && type.size() > 1 ? 2 : 1;
        account.name = type.left(first).toUpper() + type.mid(first) + QStringLiteral(" on ") + host;
    }
    return account;
}

// Codes with which a server refuses the token form: 41 and 42 as the API defines them, and 10
// ("required parameter is missing") from servers that know only passwords.
bool refusesToken(const SourceFailure& failure) {
    const std::optional<int> code = subsonicFailureCode(failure);
    // An empty code equals none of these, so a network failure or a rejected password does not
    // count as a refused token.
    return code == 10 || code == 41 || code == 42;
}

}  // namespace

SourceResult<json::Json> subsonicResponse(const QByteArray& body) {
    const auto reply = sourcing::parsedJson(body);
    const json::Json* response = reply ? sourcing::objectMember(*reply, "subsonic-response") : nullptr;
    if (!response) return SourceError::unexpectedResponse();
    // A missing status is treated like a failed one and falls through to the error code.
    if (textMember(*response, "status") == QStringLiteral("ok")) return *response;
    // Stays 0 when the error object or its code is missing, or when the code is not an integer,
    // such as "40" sent as text.
    int code = 0;
    if (const json::Json* error = sourcing::objectMember(*response, "error"))
        if (const json::Json* value = sourcing::member(*error, "code"); value && value->is_number_integer())
            code = value->get<int>();
    if (code == 40 || code == 50) return SourceError::signInFailed();  // wrong credentials, not authorised
    return subsonicFailure(code);
}

Error subsonicFailure(int code) {
    return makeError(kSubsonicFailureDomain,
                     "The server returned an error (Subsonic code " + std::to_string(code) + ").", code);
}

std::optional<int> subsonicFailureCode(const SourceFailure& failure) {
    const auto* error = std::get_if<Error>(&failure);
    // The domain is checked as well as the type, so a code 10 from some other kind of Error is not
    // taken for a Subsonic one.
    if (!error || error->domain != kSubsonicFailureDomain) return std::nullopt;
    return error->code;
}

SubsonicClient::SubsonicClient(const MusicSources& sources, SourceAccount account, QString password)
    : MusicSourceClient(sources), account_(std::move(account)), password_(std::move(password)) {}

QUrl SubsonicClient::url(const QString& method, QueryItems parameters) const {
    // Written after the caller's parameters, so a caller's item of the same name is overwritten.
    parameters[QStringLiteral("u")] = account_.username.value_or(QString());
    parameters[QStringLiteral("v")] = apiVersion;
    parameters[QStringLiteral("c")] = MusicSources::appName;
    parameters[QStringLiteral("f")] = QStringLiteral("json");
    // An account with no recorded form uses the token.
    if (account_.legacyAuth.value_or(false)) {
        // Hexadecimal of the UTF-8 bytes: the password "abc" is sent as "enc:616263".
        parameters[QStringLiteral("p")] = QStringLiteral("enc:") + QString::fromLatin1(password_.toUtf8().toHex());
    } else {
        const QString salt = newSalt();
        parameters[QStringLiteral("s")] = salt;
        // The server repeats this hash from its own copy of the password and the salt sent as "s",
        // so the salt must come after the password and be the very one sent.
        parameters[QStringLiteral("t")] = QString::fromLatin1(
            QCryptographicHash::hash((password_ + salt).toUtf8(), QCryptographicHash::Md5).toHex());
    }
    return withPath(account_.baseURL, QStringLiteral("rest/") + method + QStringLiteral(".view"), parameters);
}

QFuture<SourceResult<json::Json>> SubsonicClient::request(const QString& method, QueryItems parameters,
                                                          std::stop_token stop) const {
    SourceRequest request;
    request.request = QNetworkRequest(url(method, std::move(parameters)));
    return sources()
        .data(request, sources().timeouts().request, std::move(stop))
        .then([](const SourceResult<QByteArray>& reply) -> SourceResult<json::Json> {
            if (!reply.ok()) return reply.failure();
            return subsonicResponse(reply.value());
        });
}

QFuture<SourceResult<SourceAccount>> SubsonicClient::connect(const MusicSources& sources, const QString& address,
                                                             const QString& username, const QString& password,
                                                             std::stop_token stop) {
    // Shared, because the result may come from the address check, the first ping or the second,
    // and the last two run after this function has returned.
    auto completion = std::make_shared<SourceCompletion<SourceAccount>>();
    QFuture<SourceResult<SourceAccount>> future = completion->future();

    const std::optional<QUrl> base = fromServerAddress(address);
    if (!base) {
        // The failure is set before the future is returned, so the caller handles a bad address
        // like any other failed connection.
        completion->finish(SourceError::badAddress());
        return future;
    }
    const SourceAccount account = sources.newAccount(SourceKind::subsonic, base->host().isEmpty() ? address : base->host(),
                                                     *base, username, std::nullopt);
    SubsonicClient(sources, account, password)
        .request(QStringLiteral("ping"), {}, stop)
        .then([&sources, account, password, stop, completion](const SourceResult<json::Json>& first) {
            if (first.ok()) return completion->finish(named(account, first.value()));
            // Other failures end here: a wrong password (code 40) is not tried again in the
            // password form.
            if (!refusesToken(first.failure())) return completion->finish(first.failure());
            SourceAccount legacy = account;
            legacy.legacyAuth = true;
            // From here the second ping alone decides; the refusal of the token is not reported.
            SubsonicClient(sources, legacy, password)
                .request(QStringLiteral("ping"), {}, stop)
                .then([legacy, completion](const SourceResult<json::Json>& second) {
                    if (second.ok()) return completion->finish(named(legacy, second.value()));
                    completion->finish(second.failure());
                });
        });
    return future;
}

QFuture<SourceResult<std::vector<SourceTrack>>> SubsonicClient::search(const QString& query, int limit,
                                                                       std::stop_token stop) const {
    // Artists and albums are asked for with a count of 0, since only the songs of the reply are
    // read.
    const QueryItems parameters = {
        {QStringLiteral("query"), query},
        {QStringLiteral("songCount"), QString::number(limit)},
        {QStringLiteral("artistCount"), QStringLiteral("0")},
        {QStringLiteral("albumCount"), QStringLiteral("0")},
    };
    return request(QStringLiteral("search3"), parameters, std::move(stop))
        .then([client = *this](const SourceResult<json::Json>& reply) -> SourceResult<std::vector<SourceTrack>> {
            if (!reply.ok()) return reply.failure();
            const json::Json* result = sourcing::objectMember(reply.value(), "searchResult3");
            std::vector<SourceTrack> tracks;
            // A good reply without this object means no matches: an empty list, not a failure.
            if (!result) return tracks;
            for (const json::Json& song : sourcing::objectsIn(sourcing::member(*result, "song")))
                if (auto track = client.track(song)) tracks.push_back(std::move(*track));
            return tracks;
        });
}

std::optional<SourceTrack> SubsonicClient::track(const json::Json& song) const {
    const auto id = sourcing::identifierMember(song, "id");
    const auto title = textMember(song, "title");
    if (!id || !title) return std::nullopt;
    // Only an explicit true leaves the song out; a server that does not send the field still has
    // its songs listed.
    if (sourcing::boolMember(song, "isVideo") == true) return std::nullopt;

    SourceTrack track;
    track.id = *id;
    track.title = *title;
    track.artist = textMember(song, "artist");
    track.album = textMember(song, "album");
    track.duration = sourcing::numberMember(song, "duration");
    if (const auto suffix = textMember(song, "suffix")) track.fileExtension = suffix->toLower();
    track.size = sourcing::wholeNumberMember(song, "size");
    if (const auto cover = textMember(song, "coverArt"))
        track.artworkURL = url(QStringLiteral("getCoverArt"), {{QStringLiteral("id"), *cover}, {QStringLiteral("size"), QStringLiteral("300")}});
    // Each url() call in the token form draws a new salt, so the same song found by two searches
    // has different addresses and compares unequal as a SourceTrack. Match songs by id instead.
    track.downloadURL = url(QStringLiteral("download"), {{QStringLiteral("id"), *id}, {QStringLiteral("format"), QStringLiteral("raw")}});
    return track;
}

}  // namespace harmolade
