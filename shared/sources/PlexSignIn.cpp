/*
 * Leads from a PIN to a usable server account in steps the caller runs in order: createPin,
 * waitForToken, servers, account, each working on what an earlier one gave. The first three talk
 * to the sign-in service through serviceJSON, while the last contacts the server itself through
 * PlexClient::connect. Waiting for the token and probing addresses take several replies, so each
 * keeps its state in a shared object held by its continuations.
 */
#include "shared/sources/PlexSignIn.h"

#include <algorithm>
#include <memory>

#include <QNetworkRequest>

#include "shared/sources/MusicSources.h"
#include "shared/sources/PlexClient.h"
#include "shared/sources/SourceJson.h"
#include "shared/sources/SourcePause.h"
#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

using sourcing::member;
using sourcing::textMember;

// A component of a query as URL query items are encoded: sub-delimiters stay, "&", "=", "#", "[",
// "]" and the rest are escaped.
QByteArray queryComponent(const QString& value) { return value.toUtf8().toPercentEncoding("!$'()*+,;:@/?"); }

// Wraps a result known at once in a finished future, so an early exit looks like any other
// operation. Callers name T themselves, as it cannot be deduced from a SourceError.
template <class T>
QFuture<SourceResult<T>> finished(SourceResult<T> result) {
    SourceCompletion<T> completion;
    completion.finish(std::move(result));
    return completion.future();
}

}  // namespace

PlexSignIn::PlexSignIn(const MusicSources& sources, Setup setup) : sources_(sources), setup_(std::move(setup)) {}

QFuture<SourceResult<json::Json>> PlexSignIn::serviceJSON(const QByteArray& method, const QString& path,
                                                          const QueryItems& query, const std::optional<QString>& token,
                                                          std::stop_token stop) const {
    // A configured address that is no web address reaches nothing.
    if (!sourcing::isHttpUrl(setup_.serviceBase) || setup_.serviceBase.host().isEmpty())
        return finished<json::Json>(SourceError::unreachable(QStringLiteral("Plex")));
    SourceRequest request;
    request.method = method;
    request.request = QNetworkRequest(withPath(setup_.serviceBase, path, query));
    PlexClient::setPlexHeaders(request.request, sources_);
    // The service gets the token as a header, and only when listing servers; the PIN requests are
    // made before there is one.
    if (token) request.request.setRawHeader("X-Plex-Token", token->toUtf8());
    return sources_.data(request, sources_.timeouts().request, std::move(stop))
        .then([](const SourceResult<QByteArray>& reply) -> SourceResult<json::Json> {
            if (!reply.ok()) return reply.failure();
            auto answer = sourcing::parsedJson(reply.value());
            // Arrays pass here, unlike in PlexClient::getJSON, because the list of servers comes
            // as one; servers() checks for it.
            if (!answer) return SourceError::unexpectedResponse();
            return std::move(*answer);
        });
}

QUrl PlexSignIn::authURL(const QString& code) const {
    QUrl url = setup_.webSignInPage;
    // The "?" is part of the fragment, so the result reads like page#?clientID=...&code=.... Each
    // component is encoded before joining, so an "&" inside a value cannot split it; the bracketed
    // name becomes context%5Bdevice%5D%5Bproduct%5D.
    const QByteArray fragment = "?clientID=" + queryComponent(sources_.deviceID()) + "&code=" + queryComponent(code) +
                                "&" + queryComponent(QStringLiteral("context[device][product]")) + "=" +
                                queryComponent(MusicSources::appName);
    // The text is already percent-encoded, and strict mode takes it as such; decoded mode would
    // escape each "%" again.
    url.setFragment(QString::fromLatin1(fragment), QUrl::StrictMode);
    return url;
}

QFuture<SourceResult<PlexSignIn::Pin>> PlexSignIn::createPin(std::stop_token stop) const {
    // The continuation holds a copy of this object, because authURL() is needed after the reply,
    // when the original may be gone.
    return serviceJSON("POST", QStringLiteral("api/v2/pins"), {{QStringLiteral("strong"), QStringLiteral("true")}},
                       std::nullopt, std::move(stop))
        .then([signIn = *this](const SourceResult<json::Json>& reply) -> SourceResult<Pin> {
            if (!reply.ok()) return reply.failure();
            const json::Json* id = member(reply.value(), "id");
            const auto code = textMember(reply.value(), "code");
            // The id must be a JSON integer: 123 is accepted, "123" in quotes is an unexpected
            // response.
            if (!id || !id->is_number_integer() || !code) return SourceError::unexpectedResponse();
            return Pin{id->get<qint64>(), *code, signIn.authURL(*code)};
        });
}

QFuture<SourceResult<std::optional<QString>>> PlexSignIn::checkPin(const Pin& pin, std::stop_token stop) const {
    return serviceJSON("GET", QStringLiteral("api/v2/pins/") + QString::number(pin.id), {}, std::nullopt, std::move(stop))
        .then([](const SourceResult<json::Json>& reply) -> SourceResult<std::optional<QString>> {
            if (!reply.ok()) return reply.failure();
            std::optional<QString> token = textMember(reply.value(), "authToken");
            // Empty text counts as not yet approved, like a missing member; otherwise waitForToken
            // would finish with an empty token.
            if (token && token->isEmpty()) token.reset();
            return token;
        });
}

namespace {

// The state of one wait, with its own copies of the sign-in and the PIN, so the caller may drop
// both.
struct TokenWait {
    TokenWait(PlexSignIn signing, PlexSignIn::Pin waitingFor, std::stop_token stopping)
        : signIn(std::move(signing)), pin(std::move(waitingFor)), stop(std::move(stopping)) {}

    PlexSignIn signIn;
    PlexSignIn::Pin pin;
    std::stop_token stop;
    SourceCompletion<QString> completion;

    // One round: check the PIN, pause, start again. The pause begins after the reply, so checks
    // never overlap; with an interval of 2 s and replies taking 0.3 s, one starts about every 2.3
    // s.
    static void check(const std::shared_ptr<TokenWait>& wait) {
        if (wait->stop.stop_requested()) return wait->completion.finish(SourceResult<QString>::cancelled());
        wait->signIn.checkPin(wait->pin, wait->stop).then([wait](const SourceResult<std::optional<QString>>& reply) {
            if (!reply.ok()) return wait->completion.finish(reply.failure());
            if (reply.value()) return wait->completion.finish(*reply.value());
            sourcing::pause(wait->signIn.setup().pollInterval, wait->stop).then([wait](bool slept) {
                // The pause reports false when it was cut short, which ends the wait without
                // another request.
                if (!slept) return wait->completion.finish(SourceResult<QString>::cancelled());
                check(wait);
            });
        });
    }
};

}  // namespace

QFuture<SourceResult<QString>> PlexSignIn::waitForToken(const Pin& pin, std::stop_token stop) const {
    auto wait = std::make_shared<TokenWait>(*this, pin, std::move(stop));
    QFuture<SourceResult<QString>> future = wait->completion.future();
    TokenWait::check(wait);
    return future;
}

int PlexSignIn::connectionRank(const json::Json& connection) {
    // Relay is tested first, so a connection marked both relay and local ranks 2. A missing flag
    // does not equal true, so a connection with neither flag ranks 1.
    if (sourcing::boolMember(connection, "relay") == true) return 2;
    if (sourcing::boolMember(connection, "local") == true) return 0;
    return 1;
}

std::optional<PlexSignIn::Server> PlexSignIn::server(const json::Json& resource) {
    // The member is a comma-separated list: "player,server" qualifies, while "mediaserver" does
    // not, since whole entries are compared.
    const QStringList provides = textMember(resource, "provides").value_or(QString()).split(u',', Qt::SkipEmptyParts);
    if (!provides.contains(QStringLiteral("server"))) return std::nullopt;
    const auto id = textMember(resource, "clientIdentifier");
    const auto accessToken = textMember(resource, "accessToken");
    if (!id || !accessToken) return std::nullopt;

    std::vector<json::Json> connections = sourcing::objectsIn(member(resource, "connections"));
    // A stable sort keeps the service's order within a rank: ranks 2, 0, 1, 0 become 0, 0, 1, 2
    // with the two local ones in their listed order. Probes::chooseFrom takes this order as the
    // preference.
    std::stable_sort(connections.begin(), connections.end(), [](const json::Json& a, const json::Json& b) {
        return connectionRank(a) < connectionRank(b);
    });
    Server server{*id, textMember(resource, "name").value_or(QStringLiteral("Plex")), *accessToken, {}};
    for (const json::Json& connection : connections) {
        const auto uri = textMember(connection, "uri");
        if (!uri) continue;
        const QUrl address(*uri, QUrl::StrictMode);
        // An unusable address is left out without giving up the server. One left with no addresses
        // is still listed, and account() reports it as unreachable.
        if (address.isValid() && !address.isEmpty()) server.addresses.push_back(address);
    }
    return server;
}

QFuture<SourceResult<std::vector<PlexSignIn::Server>>> PlexSignIn::servers(const QString& token,
                                                                           std::stop_token stop) const {
    const QueryItems query = {{QStringLiteral("includeHttps"), QStringLiteral("1")},
                              {QStringLiteral("includeRelay"), QStringLiteral("1")}};
    return serviceJSON("GET", QStringLiteral("api/v2/resources"), query, token, std::move(stop))
        .then([](const SourceResult<json::Json>& reply) -> SourceResult<std::vector<Server>> {
            if (!reply.ok()) return reply.failure();
            if (!reply.value().is_array()) return SourceError::unexpectedResponse();
            const std::vector<json::Json> resources = sourcing::objectsIn(&reply.value());
            // Differing counts mean that some entry is no object; the whole list is then refused
            // instead of being returned incomplete.
            if (resources.size() != reply.value().size()) return SourceError::unexpectedResponse();
            std::vector<Server> servers;
            for (const json::Json& resource : resources)
                if (auto found = server(resource)) servers.push_back(std::move(*found));
            return servers;
        });
}

namespace {

// Every address of one server probed at once; the answers gathered by position.
struct Probes {
    explicit Probes(PlexSignIn::Server probing, std::stop_token stopping)
        : server(std::move(probing)), stop(std::move(stopping)), accounts(server.addresses.size()),
          waiting(server.addresses.size()) {}

    // Must stay declared before `accounts` and `waiting`: members are initialised in declaration
    // order, and both take their size from this one.
    PlexSignIn::Server server;
    std::stop_token stop;
    // Slot i belongs to server.addresses[i] and stays empty when that probe fails.
    std::vector<std::optional<SourceAccount>> accounts;
    // Starts at the full number of addresses, so a probe that ends at once, while the others are
    // still being started, cannot bring it to zero early.
    std::size_t waiting;
    SourceCompletion<SourceAccount> completion;

    // Called once, after the last probe has ended, and finishes the operation in each of its
    // branches.
    void chooseFrom(const MusicSources& sources) {
        if (stop.stop_requested()) return completion.finish(SourceResult<SourceAccount>::cancelled());
        // The first filled slot is the most preferred address that answered, not the fastest one.
        const auto chosen = std::find_if(accounts.begin(), accounts.end(), [](const auto& a) { return a.has_value(); });
        if (chosen == accounts.end()) return completion.finish(SourceError::unreachable(server.name));
        SourceAccount account = **chosen;
        // The name from the service's list replaces the one connect() gave the probe's account.
        account.name = sources.displayName(server.name, SourceKind::plex, account.baseURL);
        const std::size_t index = static_cast<std::size_t>(chosen - accounts.begin());
        std::vector<QUrl> others;
        // Addresses that failed are kept too: if slot 0 is empty and slot 1 is chosen out of
        // three, the further addresses are 0 and 2, in that order.
        for (std::size_t i = 0; i < server.addresses.size(); ++i)
            if (i != index) others.push_back(server.addresses[i]);
        account.alternateURLs = std::move(others);
        completion.finish(std::move(account));
    }
};

}  // namespace

QFuture<SourceResult<SourceAccount>> PlexSignIn::account(const Server& server, std::chrono::milliseconds timeout,
                                                         std::stop_token stop) const {
    // Without this exit no probe would start, no continuation would run and the future would never
    // finish.
    if (server.addresses.empty()) return finished<SourceAccount>(SourceError::unreachable(server.name));
    auto probes = std::make_shared<Probes>(server, stop);
    QFuture<SourceResult<SourceAccount>> future = probes->completion.future();
    // A local name lets the continuations capture the MusicSources itself rather than `this`,
    // which may be gone when they run.
    const MusicSources& sources = sources_;
    for (std::size_t i = 0; i < server.addresses.size(); ++i) {
        PlexClient::connect(sources, server.addresses[i].toString(QUrl::FullyEncoded), server.accessToken, timeout, stop)
            .then([&sources, probes, i](const SourceResult<SourceAccount>& probe) {
                // A failed probe only means this address does not answer.
                if (probe.ok()) probes->accounts[i] = probe.value();
                // Failed probes count as well, so the choice waits for the slowest one; as all run
                // at once, their time-outs do not add up.
                if (--probes->waiting == 0) probes->chooseFrom(sources);
            });
    }
    return future;
}

}  // namespace harmolade
