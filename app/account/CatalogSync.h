#pragma once
// Keeps the maker's server up to date for as long as the library window's content is shown: the
// player's profile (instrument and guitar style) when the content appears, when the signed-in account
// changes and when either setting changes; the listening upload when the content appears, when the
// account changes and whenever the application becomes active. Remembers nothing of what it sent.
// Main thread.

#include <optional>
#include <stop_token>

#include <QObject>
#include <QString>

#include "app/shell/Settings.h"
#include "core/Uuid.h"

namespace harmolade {

class AccountStore;
class ListeningTaste;
class ServerCatalog;

class CatalogSync : public QObject {
    Q_OBJECT
public:
    // The settings that hold the player's choices (their owner declares them): raw values, empty
    // while not chosen.
    struct ProfileKeys {
        SettingKey<QString> instrument;
        SettingKey<QString> guitarStyle;
    };

    CatalogSync(AccountStore& account, ServerCatalog& catalog, ListeningTaste& listening, Settings& settings,
                ProfileKeys keys, QObject* parent = nullptr);
    ~CatalogSync() override;

    // The library window's content appeared (a first run for the account) or went away (whatever runs
    // for it is abandoned and nothing is sent until it appears again).
    void setShown(bool shown);
    bool isShown() const { return shown_; }

    // The application became the active one: the listening upload gets its chance.
    void applicationBecameActive();

    // Sends the profile when an instrument is chosen.
    void pushProfile();

private:
    // What runs for the signed-in account: the profile, then the listening upload.
    void runForAccount();

    AccountStore& account_;
    ServerCatalog& catalog_;
    ListeningTaste& listening_;
    Settings& settings_;
    ProfileKeys keys_;
    bool shown_ = false;
    std::optional<Uuid> accountID_;
    std::stop_source run_;
};

}  // namespace harmolade
