/*
 * Connects the settings screen with the account store and owns the form for a new server. Ids
 * arrive as text and are parsed and looked up on each call, so a malformed id and a removed
 * account end the same way, in a fallback. The form belongs to the chosen kind, so it is replaced
 * before kindChanged tells QML to read it again.
 */
#include "app/shell/SourcesSettings.h"

#include "shared/sources/SourceStore.h"

namespace harmolade {

namespace {

std::optional<SourceAccount> accountOf(const SourceStore& store, const QString& accountId) {
    const std::optional<Uuid> id = Uuid::parse(accountId.toStdString());
    if (!id) return std::nullopt;
    return store.account(*id);
}

}  // namespace

// `rows_` refers to the store and sources inside `services_`, so that member must stay declared
// first.
SourcesSettings::SourcesSettings(SourceServices services, QObject* parent)
    : QObject(parent), services_(std::make_shared<SourceServices>(std::move(services))),
      rows_(services_->store, services_->sources) {
    QObject::connect(&services_->store, &SourceStore::accountsChanged, this, &SourcesSettings::accountsChanged);
    replaceForm();
}

SourcesSettings::~SourcesSettings() { services_->closing.request_stop(); }

bool SourcesSettings::hasAccounts() const { return services_->store.accountCount() > 0; }

QStringList SourcesSettings::kindNames() const {
    QStringList names;
    for (SourceKind kind : allSourceKinds) names.append(displayName(kind));
    return names;
}

SourceKind SourcesSettings::kind() const { return allSourceKinds[static_cast<std::size_t>(kindIndex_)]; }

void SourcesSettings::setKindIndex(int index) {
    // Choosing the current kind again returns here and keeps the form with whatever was entered.
    if (index < 0 || static_cast<std::size_t>(index) >= allSourceKinds.size() || index == kindIndex_) return;
    kindIndex_ = index;
    replaceForm();
    emit kindChanged();
}

QString SourcesSettings::kindCaption() const {
    const std::optional<QString> more = detail(kind());
    return more ? QStringLiteral("Also ") + *more + u'.' : QString();
}

void SourcesSettings::replaceForm() {
    // The old form goes later: QML may still be reading it while the new one is announced.
    if (form_) form_.release()->deleteLater();
    form_ = std::make_unique<ConnectSourceForm>(kind(), services_);
}

void SourcesSettings::remove(const QString& accountId) {
    if (const auto account = accountOf(services_->store, accountId)) services_->store.remove(*account);
}

QString SourcesSettings::rename(const QString& accountId, const QString& text) {
    const std::optional<SourceAccount> account = accountOf(services_->store, accountId);
    if (!account) return text;
    if (text == account->name) return text;
    services_->store.rename(*account, text);
    // `account` is a copy from before the renaming, so the name the store settled on has to be
    // read anew.
    const std::optional<SourceAccount> renamed = services_->store.account(account->id);
    return renamed ? renamed->name : text;
}

QString SourcesSettings::nameOf(const QString& accountId) const {
    const auto account = accountOf(services_->store, accountId);
    return account ? account->name : QString();
}

void SourcesSettings::windowClosed() {
    // Not done through setKindIndex(0), which would return early and keep the old form when the
    // first kind is already chosen.
    kindIndex_ = 0;
    replaceForm();
    emit kindChanged();
}

}  // namespace harmolade
