/*
 * Shows the accounts of a SourceStore to a view as a flat, read-only list. It keeps no rows of its
 * own: each call reads the store, and the store's change signal resets the model. Store and
 * sources are held by reference and must outlive it.
 */
#include "app/shell/SourceAccountRows.h"

#include <QStringList>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceStore.h"

namespace harmolade {

SourceAccountRows::SourceAccountRows(const SourceStore& store, const MusicSources& sources, QObject* parent)
    : QAbstractListModel(parent), store_(store), sources_(sources) {
    // The list is short and changes by whole operations: every change redraws it.
    QObject::connect(&store, &SourceStore::accountsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int SourceAccountRows::rowCount(const QModelIndex& parent) const {
    // A valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : store_.accountCount();
}

QVariant SourceAccountRows::data(const QModelIndex& index, int role) const {
    // An index kept from before a removal can point past the end, so the row is checked before the
    // list is accessed.
    if (!index.isValid() || index.row() >= store_.accountCount()) return {};
    const SourceAccount& account = store_.accounts()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case AccountIdRole:
        return QString::fromStdString(account.id.toString());
    case Qt::DisplayRole:
    case NameRole:
        return account.name;
    case DetailRole:
        return detail(account, sources_);
    default:
        return {};
    }
}

QHash<int, QByteArray> SourceAccountRows::roleNames() const {
    return {{AccountIdRole, "accountId"}, {NameRole, "name"}, {DetailRole, "detail"}};
}

QString SourceAccountRows::detail(const SourceAccount& account, const MusicSources& sources) {
    QStringList parts{displayName(account.kind)};
    if (account.username && !account.username->isEmpty()) parts.append(*account.username);
    parts.append(sources.displayAddress(account));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace harmolade
