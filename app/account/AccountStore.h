#pragma once
// The application's one account: the signed-in account, the server's experiment assignments for it
// and whether the user chose to go on without one. The session token lives in the secret store
// ("session.token"), the rest in the settings, so all of it survives a restart. Main thread.
//
// Stand-in until the server client arrives: it keeps and restores the stored state, skips sign-in,
// and refreshes the account from "/v1/me"; signing in, out and deleting come with the client.

#include <map>
#include <optional>
#include <string>

#include <QFuture>
#include <QObject>

#include "core/JsonCoding.h"
#include "core/Result.h"
#include "core/Uuid.h"

class QNetworkAccessManager;

namespace harmolade {

struct AppConfig;
class Analytics;
class Settings;

class AccountStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool skippedSignIn READ skippedSignIn NOTIFY skippedSignInChanged)
    Q_PROPERTY(bool hasAccount READ hasAccount NOTIFY accountChanged)

public:
    struct Account {
        Uuid id;
        std::string email;
        bool operator==(const Account&) const = default;
    };

    // Restores the stored account (identifying it to analytics), experiments and skip flag.
    AccountStore(Settings& settings, Analytics& analytics, QNetworkAccessManager& network, const AppConfig& config,
                 QObject* parent = nullptr);

    const std::optional<Account>& account() const { return account_; }
    bool hasAccount() const { return account_.has_value(); }
    const std::map<std::string, std::string>& experiments() const { return experiments_; }
    bool skippedSignIn() const { return skippedSignIn_; }

    // An account is stored and the secret store holds "session.token"; read afresh on every call.
    bool isSignedIn() const;

    // The user goes on without an account.
    Q_INVOKABLE void skipSignIn();

    // Without a stored token nothing happens. Otherwise asks the server for the account and its
    // experiments and stores them; an "unauthorized" answer signs the user out on this computer; any
    // other failure changes nothing. The future finishes when the answer was handled.
    QFuture<void> refresh();

signals:
    void accountChanged();
    void skippedSignInChanged();

private:
    void save(const Account& account);
    void signOutLocally();

    Settings& settings_;
    Analytics& analytics_;
    QNetworkAccessManager& network_;
    const AppConfig& config_;
    std::optional<Account> account_;
    std::map<std::string, std::string> experiments_;
    bool skippedSignIn_ = false;
};

json::OrderedJson toJson(const AccountStore::Account& account);
AccountStore::Account accountFromJson(const json::Json& object);  // throws json::JsonDecodeError
Result<AccountStore::Account> decodeAccount(std::string_view text);

}  // namespace harmolade
