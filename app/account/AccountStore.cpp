/*
 * Keeps the account in memory, in the settings and, for its session token, in the keychain, and
 * moves all three together. Each server call follows one path: a shared promise is started, the
 * request is sent, and a callback on this object decodes the answer, changes the state and
 * finishes the promise. Successful answers go through save() and setExperiments(), while sign-out,
 * deletion and a refused token end in signOutLocally(). State is written before the change signals
 * go out, so that listeners read the new values.
 */
#include "app/account/AccountStore.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <QLoggingCategory>
#include <QPromise>

#include "app/account/AccountSettings.h"
#include "app/account/Analytics.h"
#include "app/account/WhenFinished.h"
#include "app/shell/Settings.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcAccount, "org.harmolade.Harmolade.account")

using Reply = ApiResult<QByteArray>;

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char can hold.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One value that is not text rejects the whole map: {"a": "x", "b": 2} gives nullopt, not {"a":
// "x"}. The constructor then starts with no experiments.
std::optional<std::map<std::string, std::string>> textMap(const QVariantMap& stored) {
    std::map<std::string, std::string> map;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        map[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return map;
}

// The call's result; a call whose future was cancelled got no answer.
Reply resultOf(const QFuture<Reply>& call) {
    if (call.isCanceled() || call.resultCount() == 0) return ApiFailure::unreachable();
    return call.result();
}

// Gives a future that already holds its result, for calls that need no server. The future shares
// the promise's state, so it outlives the local promise.
template <class T>
QFuture<T> finished(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// The result has to go in before finish(), as a finished promise takes no more results.
template <class T>
void finish(QPromise<T>& promise, T value) {
    promise.addResult(std::move(value));
    promise.finish();
}

const QString kNotKept = QStringLiteral("Couldn't store your sign-in on this computer.");

}  // namespace

AccountStore::SignedIn signedInFromJson(const json::Json& reply) {
    json::requireObject(reply, "reply");
    return {json::toText(json::required(reply, "token"), "token"), accountFromJson(json::required(reply, "account")),
            json::toBool(json::required(reply, "created"), "created")};
}

// Experiments must be an object of texts. A single value of another type throws, with its key
// named in the error, so a partly read answer never reaches the store.
AccountStore::Me meFromJson(const json::Json& reply) {
    json::requireObject(reply, "reply");
    AccountStore::Me me{accountFromJson(json::required(reply, "account")), {}};
    const json::Json& experiments = json::required(reply, "experiments");
    json::requireObject(experiments, "experiments");
    for (const auto& [key, value] : experiments.items()) me.experiments[key] = json::toText(value, key);
    return me;
}

// Written to the settings by save() and read back through accountFromJson() at the next start, so
// the keys "id" and "email" must stay the same in both.
json::OrderedJson toJson(const AccountStore::Account& account) {
    return json::OrderedJson{{"id", account.id.toString()}, {"email", account.email}};
}

AccountStore::Account accountFromJson(const json::Json& object) {
    json::requireObject(object, "account");
    return {json::toUuid(json::required(object, "id"), "id"), json::toText(json::required(object, "email"), "email")};
}

// Turns only JsonDecodeError into an error result; an exception of another kind passes through to
// the caller.
Result<AccountStore::Account> decodeAccount(std::string_view text) {
    try {
        return accountFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& error) {
        return makeError("AccountStore", error.what());
    }
}

AccountStore::AccountStore(Settings& settings, Analytics& analytics, QNetworkAccessManager& network,
                           const AppConfig& config, QObject* parent)
    : AccountStore(settings, analytics, network, config, ApiTimeouts{}, parent) {}

AccountStore::AccountStore(Settings& settings, Analytics& analytics, QNetworkAccessManager& network,
                           const AppConfig& config, ApiTimeouts timeouts, QObject* parent)
    : QObject(parent), settings_(settings), analytics_(analytics), api_(network, config, timeouts) {
    // Stored text that cannot be decoded counts as no account: account_ stays empty and nobody is
    // identified.
    if (const auto stored = settings_.stored(keys::accountCurrent)) {
        if (auto decoded = decodeAccount(stored->toStdString())) account_ = *decoded;
    }
    experiments_ = textMap(settings_.value(keys::accountExperiments)).value_or(std::map<std::string, std::string>{});
    skippedSignIn_ = settings_.value(keys::accountSkippedSignIn);
    if (account_) identify(*account_);
}

// Both halves are needed, so hasAccount() can be true while this is false, for instance when the
// token has gone from the keychain.
bool AccountStore::isSignedIn() const { return account_ && Keychain::read(Keychain::sessionToken).has_value(); }

// The sink gets the id in lower case, whatever case toString() writes, so one account always has
// one spelling there.
void AccountStore::identify(const Account& account) { analytics_.sink().identify(lowerCase(account.id.toString())); }

// The continuation captures nothing and touches no member, so it does not matter which thread runs
// it; the calls that change state go through whenFinished() instead.
QFuture<ApiOutcome> AccountStore::startEmailSignIn(const QString& email) {
    return api_
        .request("POST", QStringLiteral("/v1/auth/email/start"), {}, ApiBody{{"email", email.toStdString()}})
        .then([](const Reply& reply) -> ApiOutcome {
            if (!reply.ok()) return reply.passedOn<ApiDone>();
            return ApiDone{};
        });
}

QFuture<ApiOutcome> AccountStore::verifyEmailCode(const QString& email, const QString& code) {
    auto promise = std::make_shared<QPromise<ApiOutcome>>();
    promise->start();
    QFuture<ApiOutcome> future = promise->future();
    const QFuture<Reply> call =
        api_.request("POST", QStringLiteral("/v1/auth/email/verify"), {},
                     ApiBody{{"email", email.toStdString()}, {"code", code.toStdString()}});
    cancelWith(future, call, this);
    whenFinished(call, this, [this, promise](const QFuture<Reply>& answer) {
        const ApiResult<SignedIn> signedIn = decodeAnswer<SignedIn>(resultOf(answer), "the code check", signedInFromJson);
        if (!signedIn) {
            finish(*promise, signedIn.passedOn<ApiDone>());
            return;
        }
        const SignedIn& reply = signedIn.value();
        // A sign-in this computer cannot keep is no sign-in: nothing is stored, nothing reported.
        if (const auto kept = Keychain::write(QString::fromStdString(reply.token), Keychain::sessionToken, false);
            !kept) {
            qCWarning(lcAccount).noquote() << "the session could not be kept:"
                                           << QString::fromStdString(kept.error().message);
            finish(*promise, ApiOutcome(makeError("AccountStore", kNotKept.toStdString())));
            return;
        }
        save(reply.account);
        settings_.remove(keys::accountSkippedSignIn);
        if (skippedSignIn_) {
            skippedSignIn_ = false;
            emit skippedSignInChanged();
        }
        // Identifying comes first, so that the event is captured with the account already known to
        // the sink.
        identify(reply.account);
        analytics_.capture(reply.created ? AnalyticsEvent::accountCreated : AnalyticsEvent::signedIn);
        // The sign-in rests on the code check, which already brought the account. If the refresh
        // gets no answer, the caller still receives success and the experiments stay as they were.
        whenFinished(refresh(), this, [promise](const QFuture<void>&) { finish(*promise, ApiOutcome(ApiDone{})); });
    });
    return future;
}

// The future carries no outcome and finishes on success and failure alike, so a caller has to look
// at the store's state afterwards.
QFuture<void> AccountStore::refresh() {
    const std::optional<QString> token = Keychain::read(Keychain::sessionToken);
    if (!token) return QtFuture::makeReadyFuture();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const QFuture<Reply> call = api_.request("GET", QStringLiteral("/v1/me"), {}, std::nullopt, token);
    cancelWith(future, call, this);
    whenFinished(call, this, [this, promise](const QFuture<Reply>& answer) {
        const Reply reply = resultOf(answer);
        // Tested before decoding, since a failed decode is passed over in silence: a timeout
        // leaves the account as it is, while a refused token ends the session here.
        if (reply.is(ApiFailure::Kind::unauthorized)) {
            signOutLocally();
        } else if (const ApiResult<Me> me = decodeAnswer<Me>(reply, "the account refresh", meFromJson)) {
            save(me.value().account);
            setExperiments(me.value().experiments);
        }
        promise->finish();
    });
    return future;
}

// The flag is stored and the event captured on every call, but the signal goes out only when the
// value turns from false to true.
void AccountStore::skipSignIn() {
    settings_.setValue(keys::accountSkippedSignIn, true);
    if (!skippedSignIn_) {
        skippedSignIn_ = true;
        emit skippedSignInChanged();
    }
    analytics_.capture(AnalyticsEvent::signInSkipped);
}

QFuture<void> AccountStore::signOut() {
    const std::optional<QString> token = Keychain::read(Keychain::sessionToken);
    // An account can remain without its token, so the local state is cleared even when there is no
    // session to end on the server.
    if (!token) {
        signOutLocally();
        return QtFuture::makeReadyFuture();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const QFuture<Reply> call = api_.request("POST", QStringLiteral("/v1/auth/sign-out"), {}, std::nullopt, token);
    whenFinished(call, this, [this, promise](const QFuture<Reply>&) {
        // Whatever the server said, the session ends here.
        signOutLocally();
        promise->finish();
    });
    return future;
}

QFuture<ApiOutcome> AccountStore::deleteAccount() {
    const std::optional<QString> token = Keychain::read(Keychain::sessionToken);
    if (!token) return finished(ApiOutcome(ApiDone{}));
    auto promise = std::make_shared<QPromise<ApiOutcome>>();
    promise->start();
    QFuture<ApiOutcome> future = promise->future();
    const QFuture<Reply> call = api_.request("DELETE", QStringLiteral("/v1/account"), {}, std::nullopt, token);
    whenFinished(call, this, [this, promise](const QFuture<Reply>& answer) {
        const Reply reply = resultOf(answer);
        if (!reply.ok()) {
            finish(*promise, reply.passedOn<ApiDone>());
            return;
        }
        // Captured before signOutLocally() resets the sink, while the event can still be tied to
        // the account being deleted.
        analytics_.capture(AnalyticsEvent::accountDeleted);
        signOutLocally();
        finish(*promise, ApiOutcome(ApiDone{}));
    });
    return future;
}

void AccountStore::save(const Account& account) {
    // Compared before the assignment, which would make both sides equal. A refresh that brings the
    // same id and email rewrites the setting but emits nothing.
    const bool changed = account_ != account;
    account_ = account;
    // If the account cannot be encoded, the old entry is removed, so the next start does not
    // restore an account that differs from the one in memory.
    if (const auto text = json::encodeJson(toJson(account)))
        settings_.setValue(keys::accountCurrent, QByteArray::fromStdString(*text));
    else
        settings_.remove(keys::accountCurrent);
    if (changed) emit accountChanged();
}

void AccountStore::setExperiments(std::map<std::string, std::string> experiments) {
    QVariantMap stored;
    for (const auto& [key, value] : experiments)
        stored.insert(QString::fromStdString(key), QString::fromStdString(value));
    // Must be worked out before the move below empties the argument.
    const bool changed = experiments_ != experiments;
    experiments_ = std::move(experiments);
    settings_.setValue(keys::accountExperiments, stored);
    if (changed) emit experimentsChanged();
}

// A keychain that refuses the removal is only logged. The rest still goes ahead, and with account_
// empty isSignedIn() is false even if the token remains.
void AccountStore::signOutLocally() {
    if (const auto removed = Keychain::remove(Keychain::sessionToken); !removed)
        qCWarning(lcAccount).noquote() << "the session could not be removed:"
                                       << QString::fromStdString(removed.error().message);
    // Noted before clearing, so each signal goes out only if there was something to clear, and
    // only after memory, settings and sink have all been reset.
    const bool accountWas = account_.has_value();
    const bool experimentsWere = !experiments_.empty();
    account_.reset();
    experiments_.clear();
    settings_.remove(keys::accountCurrent);
    settings_.remove(keys::accountExperiments);
    analytics_.sink().reset();
    if (accountWas) emit accountChanged();
    if (experimentsWere) emit experimentsChanged();
}

}  // namespace harmolade
