/*
 * Holds the rows in a vector and brackets every insertion and removal with the list-model calls
 * that views rely on. Rows are addressed by id, since positions shift when an earlier row goes;
 * the setters and remove() look the position up afresh with indexOf().
 */
#include "app/preparation/IncomingSongFiles.h"

#include <QString>

namespace harmolade {

IncomingSongFiles::IncomingSongFiles(QObject* parent) : QAbstractListModel(parent) {}

int IncomingSongFiles::indexOf(const Uuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
}

void IncomingSongFiles::append(const Incoming& row) {
    // The new row's position is the count before the push, so it must be announced before rows_
    // grows.
    beginInsertRows({}, count(), count());
    rows_.push_back(row);
    endInsertRows();
    emit countChanged();
}

void IncomingSongFiles::setTitle(const Uuid& id, const std::string& title) {
    const int i = indexOf(id);
    if (i < 0) return;
    rows_[static_cast<std::size_t>(i)].title = title;
    // Both roles are read from the same optional, so they change together.
    emit dataChanged(index(i), index(i), {TitleRole, HasTitleRole});
}

void IncomingSongFiles::setFraction(const Uuid& id, double fraction) {
    const int i = indexOf(id);
    if (i < 0) return;
    rows_[static_cast<std::size_t>(i)].fraction = fraction;
    emit dataChanged(index(i), index(i), {FractionRole});
}

void IncomingSongFiles::remove(const Uuid& id) {
    const int i = indexOf(id);
    if (i < 0) return;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
    emit countChanged();
}

// The list is flat: a valid parent is a row, and rows have no children.
int IncomingSongFiles::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant IncomingSongFiles::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Incoming& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole: return QString::fromStdString(row.id.toString());
    // A title not yet known reads as an empty string; HasTitleRole tells the two apart.
    case TitleRole: return row.title ? QString::fromStdString(*row.title) : QString();
    case HasTitleRole: return row.title.has_value();
    case FractionRole: return row.fraction;
    default: return {};
    }
}

QHash<int, QByteArray> IncomingSongFiles::roleNames() const {
    return {{IdRole, "rowId"}, {TitleRole, "title"}, {HasTitleRole, "hasTitle"}, {FractionRole, "fraction"}};
}

}  // namespace harmolade
