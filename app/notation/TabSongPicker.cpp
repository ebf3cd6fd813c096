/*
 * Keeps a sorted, filtered copy of the library's songs and serves it as a flat list model. A
 * change in the library and a new query both lead to refresh(), which replaces the whole copy
 * inside a model reset. Rows are looked up in that copy alone, so a row number holds only until
 * the next refresh.
 */
#include "app/notation/TabSongPicker.h"

#include <algorithm>

#include "app/shell/SongLibrary.h"

namespace harmolade {

namespace {

// What the query is looked for in: the title, a space and the artist.
QString searchText(const Song& song) {
    // One query can span both parts: for "Blue" by "Sky", "ue sk" matches but "uesk" does not.
    return QString::fromStdString(song.title) + QLatin1Char(' ') + QString::fromStdString(song.artist.value_or(""));
}

}  // namespace

TabSongPicker::TabSongPicker(SongLibrary& library, QObject* parent) : QAbstractListModel(parent), library_(library) {
    connect(&library_, &SongLibrary::songsChanged, this, &TabSongPicker::refresh);
    refresh();
}

void TabSongPicker::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    refresh();
}

void TabSongPicker::refresh() {
    std::vector<Song> songs = library_.songs();
    // Stable, so songs that the comparison ranks equal keep the order in which the library gave
    // them.
    std::stable_sort(songs.begin(), songs.end(), Song::isAddedLater);
    if (!query_.isEmpty()) {
        // Canonically equal spellings match, whichever way each was composed.
        const QString query = query_.normalized(QString::NormalizationForm_C);
        std::erase_if(songs, [&](const Song& song) {
            return !searchText(song).normalized(QString::NormalizationForm_C).contains(query, Qt::CaseInsensitive);
        });
    }
    // Taken before the swap because count() reads shown_. Three songs replaced by three others
    // reset the model without countChanged.
    const int before = count();
    beginResetModel();
    shown_ = std::move(songs);
    endResetModel();
    if (count() != before) emit countChanged();
}

QString TabSongPicker::caption(const Song& song) {
    QStringList parts;
    if (song.artist && !song.artist->empty()) parts << QString::fromStdString(*song.artist);
    if (song.tabFileName) parts << QStringLiteral("Has a tab");
    return parts.join(QStringLiteral(" \u00B7 "));
}

void TabSongPicker::pick(int row) {
    if (row < 0 || row >= count()) return;
    // A copy: attaching the tab changes the library, and with it this list, while the song is in use.
    const Song song = shown_[static_cast<std::size_t>(row)];
    emit picked(song);
}

// A valid parent is a row of this list, and rows have no children.
int TabSongPicker::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant TabSongPicker::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Song& song = shown_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole: return QString::fromStdString(song.id.toString());
    case TitleRole: return QString::fromStdString(song.title);
    case CaptionRole: return caption(song);
    default: return {};
    }
}

QHash<int, QByteArray> TabSongPicker::roleNames() const {
    return {{IdRole, "songId"}, {TitleRole, "title"}, {CaptionRole, "caption"}};
}

}  // namespace harmolade
