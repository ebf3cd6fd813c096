/*
 * Serves a flat vector of ready-made rows to an item view, with one role for each displayed field.
 * Data enters through setRows, which either resets the view or reports single changed rows;
 * rowCount, data and indexOf read the same vector. A row number therefore holds only until the
 * next reset, while a key can be looked up again.
 */
#include "app/finding/FindSongRows.h"

#include <QMetaEnum>

namespace harmolade {

namespace {

QString kindName(FindSongRow::Kind kind) {
    switch (kind) {
    case FindSongRow::Kind::header: return QStringLiteral("header");
    case FindSongRow::Kind::failure: return QStringLiteral("failure");
    case FindSongRow::Kind::hit: return QStringLiteral("hit");
    case FindSongRow::Kind::buyHeadline: return QStringLiteral("buyHeadline");
    case FindSongRow::Kind::connect: return QStringLiteral("connect");
    case FindSongRow::Kind::iTunesOffer: return QStringLiteral("iTunesOffer");
    case FindSongRow::Kind::storeLink: return QStringLiteral("storeLink");
    case FindSongRow::Kind::buyFooter: return QStringLiteral("buyFooter");
    }
    return {};
}

}  // namespace

// A valid parent gets 0 because the list is flat and its rows have no children.
int FindSongRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The section, hit and url fields have no role; C++ code reads them through rows().
QVariant FindSongRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const FindSongRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole: return kindName(row.kind);
    case KeyRole: return row.key;
    case TitleRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case DetailRole: return row.detail;
    case TrailingRole: return row.trailing;
    case SymbolRole: return row.symbol;
    case ArtworkRole: return row.artworkURL;
    case HasArtworkRole: return row.hasArtwork;
    case UnavailableRole: return row.unavailable;
    case OpensSongRole: return row.opensSong;
    case ChosenRole: return row.chosen;
    case EnabledRole: return row.enabled;
    case AddingRole: return row.adding;
    case ProgressRole: return row.progress;
    default: return {};
    }
}

// The enabled flag is exposed as rowEnabled because a QML Item already has a property named
// enabled.
QHash<int, QByteArray> FindSongRows::roleNames() const {
    return {{KindRole, "kind"},         {KeyRole, "key"},           {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {DetailRole, "detail"},     {TrailingRole, "trailing"},
            {SymbolRole, "symbol"},     {ArtworkRole, "artworkURL"}, {HasArtworkRole, "hasArtwork"},
            {UnavailableRole, "unavailable"}, {OpensSongRole, "opensSong"}, {ChosenRole, "chosen"},
            {EnabledRole, "rowEnabled"}, {AddingRole, "adding"},    {ProgressRole, "progress"}};
}

void FindSongRows::setRows(std::vector<FindSongRow> rows) {
    // The keys must match in order as well as in number. Sizes are compared first, so std::equal
    // never reads past the end of rows_.
    const bool sameKeys = rows.size() == rows_.size() &&
                          std::equal(rows.begin(), rows.end(), rows_.begin(),
                                     [](const FindSongRow& a, const FindSongRow& b) { return a.key == b.key; });
    if (!sameKeys) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        // The new row is stored before dataChanged goes out, since a view may read it back during
        // the signal. No roles are listed, which tells views that any of them may have changed.
        rows_[i] = std::move(rows[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed);
    }
}

// A linear search; if a key occurred twice, the first row would win.
int FindSongRows::indexOf(const QString& key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key) return static_cast<int>(i);
    return -1;
}

}  // namespace harmolade
