#pragma once
// The connected servers as the settings screen lists them, in the store's order: each row's account
// id, its name and its detail line ("Jellyfin · alice · 192.168.1.20").

#include <QAbstractListModel>

namespace harmolade {

class MusicSources;
class SourceStore;
struct SourceAccount;

class SourceAccountRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { AccountIdRole = Qt::UserRole + 1, NameRole, DetailRole };

    SourceAccountRows(const SourceStore& store, const MusicSources& sources, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The kind's title, the user name when there is one and the shown address, joined by " · ".
    static QString detail(const SourceAccount& account, const MusicSources& sources);

private:
    const SourceStore& store_;
    const MusicSources& sources_;
};

}  // namespace harmolade
