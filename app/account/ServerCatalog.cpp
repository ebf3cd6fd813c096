/*
 * Tells the server about recordings, instrument levels and the player's profile, and asks it for a
 * recommended tab and for suggestions. Each call starts with token(), and without a signed-in user
 * nothing is sent. Reports are sent without waiting for the answer; questions run their reply
 * through answerOr(), so callers get an empty result for any failure and cannot tell it from an
 * empty answer. Suggestions also need the library query from ListeningTaste.
 */
#include "app/account/ServerCatalog.h"

#include <QtConcurrent/QtConcurrentRun>

#include "app/account/AccountStore.h"
#include "app/account/InstrumentLevels.h"
#include "app/account/ListeningTaste.h"
#include "app/shell/LongWork.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

namespace {

using Reply = ApiResult<QByteArray>;

// The decoded answer of a call, or `empty` for any failure, an answer that does not decode included.
template <class T, class Decode>
T answerOr(const Reply& reply, T empty, Decode decode) {
    if (!reply.ok()) return empty;
    const QByteArray& body = reply.value();
    try {
        // Both the parsing and the decoder can throw, so the decoders below may reject a malformed
        // reply simply by throwing.
        return decode(json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size()))));
    } catch (const json::JsonDecodeError&) {
        return empty;
    }
}

std::optional<Catalog::RecommendedTab> recommendedFromReply(const json::Json& reply) {
    json::requireObject(reply, "reply");
    const json::Json* tab = json::optional(reply, "tab");
    // A reply without a tab is a valid answer: the server has nothing to recommend.
    if (!tab) return std::nullopt;
    return recommendedTabFromJson(*tab);
}

std::vector<Catalog::Suggestion> suggestionsFromReply(const json::Json& reply) {
    json::requireObject(reply, "reply");
    const json::Json& list = json::required(reply, "suggestions");
    if (!list.is_array()) throw json::JsonDecodeError("\"suggestions\": not a list");
    std::vector<Catalog::Suggestion> suggestions;
    // The list is taken whole or not at all: an item that throws a decode error discards those
    // already read.
    for (const json::Json& item : list) suggestions.push_back(suggestionFromJson(item));
    return suggestions;
}

}  // namespace

json::OrderedJson recordingReport(const CatalogSongRef& ref, const std::string& source, std::optional<double> duration) {
    json::OrderedJson body = toJson(ref);
    body["source"] = source;
    // An unknown duration is left out of the report, not sent as null or 0.
    if (duration) body["duration"] = *duration;
    return body;
}

json::OrderedJson instrumentsReport(const CatalogSongRef& ref, const std::map<std::string, float>& levels) {
    json::OrderedJson body = toJson(ref);
    json::OrderedJson shares = json::OrderedJson::object();
    for (const auto& [name, level] : levels) shares[name] = json::widenedFloat(level);
    body["levels"] = std::move(shares);
    return body;
}

json::OrderedJson profileBody(const std::string& instrument, const std::optional<std::string>& guitarStyle) {
    json::OrderedJson body{{"instrument", instrument}};
    if (guitarStyle) body["guitarStyle"] = *guitarStyle;
    return body;
}

ServerCatalog::ServerCatalog(AccountStore& account, ListeningTaste& listening, QObject* parent)
    : QObject(parent), account_(account), listening_(listening) {}

// Read afresh at each call instead of being kept, so a sign-out or a new session takes effect with
// the next request.
std::optional<QString> ServerCatalog::token() const {
    if (!account_.isSignedIn()) return std::nullopt;
    return Keychain::read(Keychain::sessionToken);
}

void ServerCatalog::postJson(const std::string& path, const json::OrderedJson& body) {
    const auto session = token();
    if (!session) return;
    (void)account_.api().sendJson("POST", QString::fromStdString(path), json::encodeJson(body), session);
}

// Sends up to two reports: the recording at once, then the instrument levels when they have been
// measured. A song that gives no catalog reference is not reported at all.
void ServerCatalog::reportRecording(const Song& song, const std::map<std::string, std::filesystem::path>& stems,
                                    std::optional<double> duration) {
    if (!token()) return;
    const auto ref = CatalogSongRef::make(song);
    if (!ref) return;
    postJson("/v1/catalog/recording", recordingReport(*ref, song.addedFrom.value_or("other"), duration));
    // Measuring blocks on file reads, so it runs on the pool with its own copy of the stem paths.
    // The continuation is bound to this object: it runs on its thread and is dropped if the object
    // is gone by then.
    QtConcurrent::run(&longWorkPool(), [stems] { return instrumentLevels(stems); })
        .then(this, [this, ref = *ref](const std::map<std::string, float>& levels) {
            // Sent only if a user is still signed in now.
            if (!levels.empty()) postJson("/v1/catalog/instruments", instrumentsReport(ref, levels));
        });
}

QFuture<std::optional<Catalog::RecommendedTab>> ServerCatalog::recommendedTab(const Song& song) {
    const auto session = token();
    const auto ref = CatalogSongRef::make(song);
    // Answered without a request when nobody is signed in or the song gives no catalog reference.
    if (!session || !ref) return QtFuture::makeReadyFuture(std::optional<RecommendedTab>());
    return account_.api()
        .send("POST", QStringLiteral("/v1/catalog/recommended-tab"), *ref, session)
        .then([](const Reply& reply) { return answerOr(reply, std::optional<RecommendedTab>(), recommendedFromReply); });
}

QFuture<std::vector<Catalog::Suggestion>> ServerCatalog::suggestions() {
    const auto session = token();
    if (!session) return QtFuture::makeReadyFuture(std::vector<Suggestion>());
    // The first call may make and store the library's identity; if that fails, the list is empty
    // and no request goes out.
    const auto query = listening_.libraryQuery();
    if (!query) return QtFuture::makeReadyFuture(std::vector<Suggestion>());
    // The continuation has no context object and uses nothing of this one, so it may run on
    // whichever thread finishes the reply.
    return account_.api()
        .request("GET", QStringLiteral("/v1/suggestions"), *query, std::nullopt, session)
        .then([](const Reply& reply) { return answerOr(reply, std::vector<Suggestion>(), suggestionsFromReply); });
}

// A missing guitar style is left out of the body, and a failed push is neither noticed nor
// repeated here.
void ServerCatalog::pushProfile(const std::string& instrument, const std::optional<std::string>& guitarStyle) {
    const auto session = token();
    if (!session) return;
    (void)account_.api().sendJson("PUT", QStringLiteral("/v1/profile"),
                                  json::encodeJson(profileBody(instrument, guitarStyle)), session);
}

}  // namespace harmolade
