/*
 * Holds the list of connected accounts in memory and mirrors it to QSettings, while each account's
 * secret goes through the separate secret store. The constructor loads the list once; after that a
 * successful change edits the list, writes the whole of it back through save() and then emits
 * accountsChanged, so listeners find it already updated. Entries that fail to decode are held
 * apart from the accounts and take part only in saving. Clients are built on request from an
 * account and its secret and are not cached here.
 */
#include "shared/sources/SourceStore.h"

#include <algorithm>

#include <QLoggingCategory>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceJson.h"
#include "shared/sources/SourceReplies.h"

namespace harmolade {

namespace {

// The same server and user: an account connected again.
bool sameServerAndUser(const SourceAccount& a, const SourceAccount& b) {
    // The comparison is exact: one server reached over both http and https, or by name and by IP
    // address, counts as two.
    return a.kind == b.kind && a.baseURL == b.baseURL && a.username == b.username;
}

}  // namespace

SourceStore::SourceStore(const MusicSources& sources, QSettings& settings, SourceSecrets secrets, QObject* parent)
    : QObject(parent), sources_(sources), settings_(settings), secrets_(std::move(secrets)) {
    load();
}

void SourceStore::load() {
    const QVariant stored = settings_.value(accountsKey);
    if (!stored.isValid()) return;
    // Text that is no list leaves the store empty; it stays stored until the next change.
    const std::optional<json::Json> list = sourcing::parsedJson(stored.toByteArray());
    if (!list || !list->is_array()) return;
    for (const json::Json& entry : *list) {
        Result<SourceAccount> account = decodeSourceAccount(entry);
        if (!account.ok()) {
            qCWarning(sourcing::lcSources).noquote()
                << "A stored media server could not be read and is kept as it is:"
                << QString::fromStdString(account.error().message);
            // Kept as raw JSON for save() to write back; dropping it here would erase the entry at
            // the next change.
            unreadable_.push_back(entry);
            continue;
        }
        SourceAccount loaded = std::move(account).value();
        // Changes only the copy in memory; the settings keep the stored name until something calls
        // save().
        loaded.name = sources_.displayName(loaded.name, loaded.kind, loaded.baseURL);
        accounts_.push_back(std::move(loaded));
    }
}

void SourceStore::save() {
    json::OrderedJson list = json::OrderedJson::array();
    for (const SourceAccount& account : accounts_) list.push_back(toJson(account));
    // Unreadable entries go behind the accounts, wherever they stood before. The trip through text
    // turns a Json value into an OrderedJson one.
    for (const json::Json& entry : unreadable_) list.push_back(json::OrderedJson::parse(entry.dump()));
    const Result<std::string> text = json::encodeJson(list);
    if (!text.ok()) {
        // Never happens with text from QString; the list saved before is better than none.
        qCWarning(sourcing::lcSources).noquote() << "The media servers could not be saved:"
                                                 << QString::fromStdString(text.error().message);
        return;
    }
    settings_.setValue(accountsKey, QByteArray::fromStdString(*text));
    // Writes the change out now instead of leaving it to the later flush QSettings does by itself.
    settings_.sync();
}

// Gives end() for an unknown id, which callers must test before writing through the iterator.
// Adding or removing accounts makes the iterator invalid.
std::vector<SourceAccount>::iterator SourceStore::find(const Uuid& id) {
    return std::find_if(accounts_.begin(), accounts_.end(), [&id](const SourceAccount& a) { return a.id == id; });
}

// Repeats the search of find(), which is not const and cannot be called here. The caller gets a
// copy, so later changes to the list do not reach it.
std::optional<SourceAccount> SourceStore::account(const Uuid& id) const {
    const auto it = std::find_if(accounts_.begin(), accounts_.end(), [&id](const SourceAccount& a) { return a.id == id; });
    if (it == accounts_.end()) return std::nullopt;
    return *it;
}

Result<void> SourceStore::add(const SourceAccount& account, const QString& secret) {
    // The secret goes first: a failure returns before the list is touched, so no account is listed
    // whose secret was refused.
    if (Result<void> stored = secrets_.save(secret, account); !stored.ok()) {
        qCWarning(sourcing::lcSources) << "The secret of a new media server could not be stored";
        return makeError("SourceStore", secretNotStored.toStdString());
    }
    std::erase_if(accounts_, [&account](const SourceAccount& a) {
        return a.id == account.id || sameServerAndUser(a, account);
    });
    accounts_.push_back(account);
    save();
    emit accountsChanged();
    return {};
}

Result<void> SourceStore::update(const SourceAccount& account, const std::optional<QString>& secret) {
    const auto it = find(account.id);
    // An account removed in the meantime is no error: the call succeeds, but stores no secret and
    // emits nothing.
    if (it == accounts_.end()) return {};
    // Without a given secret the stored one stays as it is; an empty string still counts as given
    // and is saved.
    if (secret && !secrets_.save(*secret, account).ok()) return makeError("SourceStore", secretNotStored.toStdString());
    *it = account;
    save();
    emit accountsChanged();
    return {};
}

void SourceStore::rename(const SourceAccount& account, const QString& name) {
    const auto it = find(account.id);
    if (it == accounts_.end()) return;
    const QString trimmed = name.trimmed();
    // Only the name of the stored entry changes. The fallback is built from the kind and address
    // of the account passed in, not of the stored one.
    it->name = trimmed.isEmpty() ? sources_.displayName(QString(), account.kind, account.baseURL) : trimmed;
    save();
    emit accountsChanged();
}

void SourceStore::remove(const SourceAccount& account) {
    (void)secrets_.remove(account);  // a missing secret is no failure; others are the secret store's to log
    std::erase_if(accounts_, [&account](const SourceAccount& a) { return a.id == account.id; });
    // Reached even when no account had the id, so the signal does not prove that the list changed.
    save();
    emit accountsChanged();
}

std::optional<QString> SourceStore::secret(const SourceAccount& account) const { return secrets_.read(account); }

std::unique_ptr<MusicSourceClient> SourceStore::client(const SourceAccount& account) const {
    const std::optional<QString> stored = secret(account);
    if (!stored) return nullptr;
    return sources_.client(account, *stored);
}

std::vector<std::unique_ptr<MusicSourceClient>> SourceStore::clients() const {
    std::vector<std::unique_ptr<MusicSourceClient>> clients;
    // Asks for every account's secret on each call; accounts without one are skipped, so positions
    // here need not match those in accounts().
    for (const SourceAccount& account : accounts_)
        if (auto made = client(account)) clients.push_back(std::move(made));
    return clients;
}

}  // namespace harmolade
