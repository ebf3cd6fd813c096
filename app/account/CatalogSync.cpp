/*
 * Decides when the profile and the listening upload are sent. The handlers connected in the
 * constructor send only while shown_ is set, and setShown() switches that on and off. accountID_
 * tells a real change of account from a repeated signal, while run_ lets the upload started for
 * one account be stopped before the next begins.
 */
#include "app/account/CatalogSync.h"

#include <QGuiApplication>

#include "app/account/AccountStore.h"
#include "app/account/ListeningTaste.h"
#include "app/account/ServerCatalog.h"

namespace harmolade {

namespace {

std::optional<Uuid> idOf(const AccountStore& account) {
    if (!account.account()) return std::nullopt;
    return account.account()->id;
}

}  // namespace

CatalogSync::CatalogSync(AccountStore& account, ServerCatalog& catalog, ListeningTaste& listening,
                         Settings& settings, ProfileKeys keys, QObject* parent)
    : QObject(parent),
      account_(account),
      catalog_(catalog),
      listening_(listening),
      settings_(settings),
      keys_(std::move(keys)),
      accountID_(idOf(account)) {
    connect(&account_, &AccountStore::accountChanged, this, [this] {
        const auto id = idOf(account_);
        // A signal that leaves the id as it was starts nothing. Signing out changes the id to
        // none, so runForAccount() still runs and stops the previous upload.
        if (id == accountID_) return;
        accountID_ = id;
        if (shown_) runForAccount();
    });
    settings_.onChange(keys_.instrument, this, [this](const QString&) {
        if (shown_) pushProfile();
    });
    settings_.onChange(keys_.guitarStyle, this, [this](const QString&) {
        if (shown_) pushProfile();
    });
    // Null when no QGuiApplication exists; activation is then not observed.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) applicationBecameActive();
        });
    }
}

CatalogSync::~CatalogSync() { run_.request_stop(); }

void CatalogSync::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown_) {
        accountID_ = idOf(account_);
        runForAccount();
    } else {
        run_.request_stop();
    }
}

void CatalogSync::applicationBecameActive() {
    if (shown_) (void)listening_.upload(false);
}

void CatalogSync::pushProfile() {
    const QString instrument = settings_.value(keys_.instrument);
    if (instrument.isEmpty()) return;
    const QString style = settings_.value(keys_.guitarStyle);
    // An unset style goes out as no value, not as empty text.
    catalog_.pushProfile(instrument.toStdString(),
                         style.isEmpty() ? std::nullopt : std::optional<std::string>(style.toStdString()));
}

void CatalogSync::runForAccount() {
    // A new run replaces the one for the account before.
    run_.request_stop();
    // A stop source cannot be reset once stopped, so without a new one the next upload would start
    // already stopped.
    run_ = std::stop_source();
    if (!account_.isSignedIn()) return;
    pushProfile();
    (void)listening_.upload(false, run_.get_token());
}

}  // namespace harmolade
