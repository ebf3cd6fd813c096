#pragma once
// The application's one account: the signed-in account, the server's experiment assignments for it
// and whether the user chose to go on without one. The session token lives in the secret store
// ("session.token"), the rest in the settings, so all of it survives a restart. It signs in with a
// code sent by e-mail, refreshes the account from the server, signs out and deletes the account, and
// tells analytics who the user is. Main thread: every operation starts there and its state changes
// there; the network waits run off it.
//
// Made after Analytics::start(); when it finds a stored account it identifies it at once.

#include <map>
#include <optional>
#include <string>

#include <QFuture>
#include <QObject>
#include <QString>

#include "app/account/Api.h"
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
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)

public:
    struct Account {
        Uuid id;
        std::string email;
        bool operator==(const Account&) const = default;
    };
    // What the code check answers.
    struct SignedIn {
        std::string token;
        Account account;
        bool created = false;
    };
    // What the account refresh answers.
    struct Me {
        Account account;
        std::map<std::string, std::string> experiments;
    };

    // Restores the stored account (identifying it to analytics), experiments and skip flag. Server calls
    // go through an Api on `network` and `config`.
    AccountStore(Settings& settings, Analytics& analytics, QNetworkAccessManager& network, const AppConfig& config,
                 QObject* parent = nullptr);
    AccountStore(Settings& settings, Analytics& analytics, QNetworkAccessManager& network, const AppConfig& config,
                 ApiTimeouts timeouts, QObject* parent = nullptr);

    const std::optional<Account>& account() const { return account_; }
    bool hasAccount() const { return account_.has_value(); }
    QString email() const { return account_ ? QString::fromStdString(account_->email) : QString(); }
    const std::map<std::string, std::string>& experiments() const { return experiments_; }
    bool skippedSignIn() const { return skippedSignIn_; }

    // An account is stored and the secret store holds "session.token"; read afresh on every call.
    bool isSignedIn() const;

    // The routine every server call of the account goes through; other areas call with the token.
    const Api& api() const { return api_; }

    // Asks the server to mail a sign-in code to `email` (sent as given). Nothing changes here.
    QFuture<ApiOutcome> startEmailSignIn(const QString& email);

    // Checks the code; on success keeps the token, the account and that sign-in was not skipped,
    // identifies the user, reports "account_created" or "signed_in", and finishes after the refresh that
    // follows. A failure changes nothing; a token the secret store refuses to keep fails the sign-in.
    QFuture<ApiOutcome> verifyEmailCode(const QString& email, const QString& code);

    // Without a stored token nothing happens. Otherwise asks the server for the account and its
    // experiments and stores them; an "unauthorized" answer signs the user out on this computer; any
    // other failure changes nothing. Finishes when the answer was handled; cancelling it stops the
    // request.
    QFuture<void> refresh();

    // The user goes on without an account.
    Q_INVOKABLE void skipSignIn();

    // Tells the server (when a token is stored; its answer does not matter), then signs out here.
    QFuture<void> signOut();

    // Deletes the account on the server, then signs out here. Without a stored token nothing happens; a
    // failed call changes nothing and is handed back.
    QFuture<ApiOutcome> deleteAccount();

signals:
    void accountChanged();
    void experimentsChanged();
    void skippedSignInChanged();

private:
    void save(const Account& account);
    void setExperiments(std::map<std::string, std::string> experiments);
    void signOutLocally();
    void identify(const Account& account);

    Settings& settings_;
    Analytics& analytics_;
    Api api_;
    std::optional<Account> account_;
    std::map<std::string, std::string> experiments_;
    bool skippedSignIn_ = false;
};

json::OrderedJson toJson(const AccountStore::Account& account);
AccountStore::Account accountFromJson(const json::Json& object);  // throws json::JsonDecodeError
Result<AccountStore::Account> decodeAccount(std::string_view text);
// The server's answers to the code check and the account refresh; throw json::JsonDecodeError.
AccountStore::SignedIn signedInFromJson(const json::Json& reply);
AccountStore::Me meFromJson(const json::Json& reply);

}  // namespace harmolade
