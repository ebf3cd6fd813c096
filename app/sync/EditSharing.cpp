/*
 * Sends a song copy's shared edits to the server and fetches those of other players, turning both
 * directions to and from JSON. An upload enters a queue found by the copy's JSON text; send starts
 * the call and sent, run when it finishes, either starts the waiting upload or drops the queue.
 * Queues of different copies run independently. A fetch bypasses the queues and ends in a plain
 * list, empty whenever something is missing or fails.
 */
#include "app/sync/EditSharing.h"

#include <cmath>

#include "app/account/AccountStore.h"
#include "app/account/WhenFinished.h"
#include "app/sync/EditSharingSettings.h"
#include "core/JsonLists.h"
#include "core/analysis/SongAnalysis.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

// Both references are kept and used by later calls, so the settings and the account store must
// outlive this object.
EditSharing::EditSharing(Settings& settings, AccountStore& account, QObject* parent)
    : QObject(parent), settings_(settings), account_(account) {}

EditSharing::~EditSharing() = default;

bool EditSharing::isOn(const Settings& settings) { return settings.value(keys::editsShared) == QLatin1String("on"); }

// Looser than isOn: "off" or "On" counts as answered, though neither turns sharing on.
bool EditSharing::isAnswered(const Settings& settings) { return !settings.value(keys::editsShared).isEmpty(); }

std::optional<EditSharing::Copy> EditSharing::copy(const Song& song, const SongAnalysis* analysis,
                                                   std::optional<double> duration) {
    auto ref = CatalogSongRef::make(song);
    if (!ref) return std::nullopt;
    // A length that is not a finite number could not be written, and names no recording.
    if (!duration || !(*duration > 0) || !std::isfinite(*duration)) return std::nullopt;
    // Only the first entry is looked at. If it isn't finite the copy is still made, just without a
    // first beat.
    std::optional<double> firstBeat;
    if (analysis && !analysis->beats.empty() && std::isfinite(analysis->beats.front()))
        firstBeat = analysis->beats.front();
    return Copy{std::move(*ref), *duration, firstBeat};
}

void EditSharing::upload(const Copy& copy, std::vector<SharedEdit> edits, const QString& token) {
    const Result<std::string> body = json::encodeJson(toJson(Upload{copy, std::move(edits)}));
    // The key covers artist, title, duration and first beat, so a copy whose first beat becomes
    // known later gets a queue of its own and isn't ordered against the earlier one.
    const Result<std::string> copyKey = json::encodeJson(toJson(copy));
    if (!body || !copyKey) return;  // nothing that could be sent
    // Creates an idle queue for a copy not seen before. If lists A, B and C arrive while A is
    // under way, B waits, C takes its place, and C goes out after A; B is never sent.
    Queue& queue = queues_[*copyKey];
    if (queue.sending) {
        queue.waiting = std::make_pair(*body, token);  // replaces an older list still waiting
        return;
    }
    send(*copyKey, *body, token);
}

void EditSharing::send(const std::string& copyKey, const std::string& body, const QString& token) {
    // Marked before the call starts, so an upload arriving during it waits instead of overtaking.
    queues_[copyKey].sending = true;
    const QFuture<ApiResult<QByteArray>> call =
        account_.api().sendJson("PUT", QStringLiteral("/v1/edits"), Result<std::string>(body), token);
    // The reply is ignored, so a failed upload makes way for the next just like a successful one.
    // The key is captured by value because the parameter only refers to the caller's string.
    whenFinished(call, this, [this, copyKey](const QFuture<ApiResult<QByteArray>>&) { sent(copyKey); });
}

void EditSharing::sent(const std::string& copyKey) {
    const auto found = queues_.find(copyKey);
    if (found == queues_.end()) return;
    Queue& queue = found->second;
    if (!queue.waiting) {
        // Idle queues are removed, so the map doesn't grow with the songs opened.
        queues_.erase(found);
        return;
    }
    auto [body, token] = std::move(*queue.waiting);
    // Emptied before sending: this frees the place for a newer list, and a moved-from pair left
    // here would be sent again. `sending` stays true throughout.
    queue.waiting.reset();
    send(copyKey, body, token);
}

int EditSharing::pendingUploads() const {
    int count = 0;
    for (const auto& [key, queue] : queues_) count += (queue.sending ? 1 : 0) + (queue.waiting ? 1 : 0);
    return count;
}

QFuture<std::vector<SharedEdit>> EditSharing::communityEdits(const Song& song, const SongAnalysis* analysis,
                                                             std::optional<double> duration) {
    using Edits = std::vector<SharedEdit>;
    // The cheap checks come first, so the keychain is read only when sharing is on and a user is
    // signed in.
    if (!isOn() || !account_.isSignedIn()) return QtFuture::makeReadyFuture(Edits());
    const std::optional<QString> token = Keychain::read(Keychain::sessionToken);
    if (!token) return QtFuture::makeReadyFuture(Edits());
    const auto shared = copy(song, analysis, duration);
    if (!shared) return QtFuture::makeReadyFuture(Edits());
    // The continuations capture nothing and so don't touch this object. A cancelled call gives an
    // empty list as well.
    return account_.api()
        .send("POST", QStringLiteral("/v1/edits/community"), *shared, token)
        .then([](const ApiResult<QByteArray>& reply) {
            if (!reply.ok()) return Edits();
            const QByteArray& body = reply.value();
            try {
                return editSharingReplyFromJson(
                           json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size()))))
                    .edits;
            } catch (const json::JsonDecodeError&) {
                return Edits();
            }
        })
        .onCanceled([] { return Edits(); });
}

json::OrderedJson toJson(const EditSharing::Copy& copy) {
    json::OrderedJson object = toJson(copy.song);
    object["duration"] = copy.duration;
    // The key is left out when the beat is unknown, rather than written as null.
    if (copy.firstBeat) object["firstBeat"] = *copy.firstBeat;
    return object;
}

json::OrderedJson toJson(const EditSharing::Upload& upload) {
    json::OrderedJson object = toJson(upload.copy);
    object["edits"] = json::toArray(upload.edits);
    return object;
}

EditSharing::Reply editSharingReplyFromJson(const json::Json& object) {
    json::requireObject(object, "reply");
    return {json::toList<SharedEdit>(json::required(object, "edits"), "edits", sharedEditFromJson)};
}

}  // namespace harmolade
