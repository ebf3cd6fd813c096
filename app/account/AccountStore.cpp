#include "app/account/AccountStore.h"

#include <cctype>
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include "app/account/AccountSettings.h"
#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

namespace {

constexpr int kRefreshTimeoutMs = 15'000;

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::map<std::string, std::string>> textMap(const QVariantMap& stored) {
    std::map<std::string, std::string> map;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        map[it.key().toStdString()] = it.value().toString().toStdString();
    }
    return map;
}

}  // namespace

json::OrderedJson toJson(const AccountStore::Account& account) {
    return json::OrderedJson{{"id", account.id.toString()}, {"email", account.email}};
}

AccountStore::Account accountFromJson(const json::Json& object) {
    json::requireObject(object, "account");
    return {json::toUuid(json::required(object, "id"), "id"), json::toText(json::required(object, "email"), "email")};
}

Result<AccountStore::Account> decodeAccount(std::string_view text) {
    try {
        return accountFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& error) {
        return makeError("AccountStore", error.what());
    }
}

AccountStore::AccountStore(Settings& settings, Analytics& analytics, QNetworkAccessManager& network,
                           const AppConfig& config, QObject* parent)
    : QObject(parent), settings_(settings), analytics_(analytics), network_(network), config_(config) {
    if (const auto stored = settings_.stored(keys::accountCurrent)) {
        if (auto decoded = decodeAccount(stored->toStdString())) account_ = *decoded;
    }
    experiments_ = textMap(settings_.value(keys::accountExperiments)).value_or(std::map<std::string, std::string>{});
    skippedSignIn_ = settings_.value(keys::accountSkippedSignIn);
    if (account_) analytics_.sink().identify(lowerCase(account_->id.toString()));
}

bool AccountStore::isSignedIn() const { return account_ && Keychain::read(Keychain::sessionToken).has_value(); }

void AccountStore::skipSignIn() {
    settings_.setValue(keys::accountSkippedSignIn, true);
    if (!skippedSignIn_) {
        skippedSignIn_ = true;
        emit skippedSignInChanged();
    }
    analytics_.capture(AnalyticsEvent::signInSkipped);
}

void AccountStore::save(const Account& account) {
    const bool changed = account_ != account;
    account_ = account;
    if (const auto text = json::encodeJson(toJson(account)))
        settings_.setValue(keys::accountCurrent, QByteArray::fromStdString(*text));
    else
        settings_.remove(keys::accountCurrent);
    if (changed) emit accountChanged();
}

void AccountStore::signOutLocally() {
    (void)Keychain::remove(Keychain::sessionToken);
    const bool changed = account_.has_value();
    account_.reset();
    experiments_.clear();
    settings_.remove(keys::accountCurrent);
    settings_.remove(keys::accountExperiments);
    analytics_.sink().reset();
    if (changed) emit accountChanged();
}

QFuture<void> AccountStore::refresh() {
    const auto token = Keychain::read(Keychain::sessionToken);
    const QString base = config_.apiBase.trimmed();
    if (!token || base.isEmpty()) return QtFuture::makeReadyFuture();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QNetworkRequest request(QUrl(base + QStringLiteral("/v1/me")));
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setTransferTimeout(kRefreshTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, promise] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 401) {
            signOutLocally();
        } else if (reply->error() == QNetworkReply::NoError) {
            try {
                const auto me = json::parse(reply->readAll().toStdString());
                json::requireObject(me, "reply");
                const Account account = accountFromJson(json::required(me, "account"));
                const auto& experiments = json::required(me, "experiments");
                json::requireObject(experiments, "experiments");
                QVariantMap stored;
                std::map<std::string, std::string> assigned;
                for (const auto& [key, value] : experiments.items()) {
                    assigned[key] = json::toText(value, key);
                    stored.insert(QString::fromStdString(key), QString::fromStdString(assigned[key]));
                }
                save(account);
                experiments_ = std::move(assigned);
                settings_.setValue(keys::accountExperiments, stored);
            } catch (const json::JsonDecodeError&) {
                // An answer that cannot be read changes nothing.
            }
        }
        promise->finish();
    });
    return promise->future();
}

}  // namespace harmolade
