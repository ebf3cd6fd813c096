/*
 * Flattens several sources into one list for a view: suggestions between a header and a footer,
 * audio files being added, song files being installed, then the library's songs in their sections.
 * rebuild lays out the rows together with the lookups that depend on their positions, so these
 * must change as one. Rows hold positions and ids, and data() fetches the content from the sources
 * when the view asks. Between rebuilds, status and progress signals only redraw existing rows;
 * rows appear or vanish through rebuild alone.
 */
#include "app/library/LibraryList.h"

#include "app/library/IncomingRow.h"
#include "app/library/SongRow.h"
#include "app/library/StatusLine.h"
#include "app/library/SuggestionRow.h"
#include "app/preparation/IncomingSongFiles.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/SongLibrary.h"

namespace harmolade {

namespace {

QString kindName(LibraryList::Kind kind) {
    switch (kind) {
    case LibraryList::Kind::header: return QStringLiteral("header");
    case LibraryList::Kind::suggestion: return QStringLiteral("suggestion");
    case LibraryList::Kind::footer: return QStringLiteral("footer");
    case LibraryList::Kind::incoming: return QStringLiteral("incoming");
    case LibraryList::Kind::song: return QStringLiteral("song");
    }
    return {};
}

}  // namespace

LibraryList::LibraryList(const SongLibrary& library, const SongPreparer& preparer, const IncomingSongFiles& incoming,
                         const IncomingSongFiles* adding, QObject* parent)
    : QAbstractListModel(parent), library_(library), preparer_(preparer), incoming_(incoming), adding_(adding) {
    connect(&preparer_, &SongPreparer::statusChanged, this, &LibraryList::statusChanged);
    connect(&incoming_, &QAbstractItemModel::dataChanged, this, &LibraryList::incomingChanged);
    // Starts with the statuses that already exist, so that the first change also redraws a song
    // whose status has just gone.
    for (const auto& [id, status] : preparer_.status()) withStatus_.insert(id);
}

void LibraryList::rebuild(const LibraryOrder& order, std::vector<Catalog::Suggestion> suggestions) {
    const std::vector<Song>& songs = library_.songs();
    const auto sections = order.sections(songs);

    std::vector<Row> rows;
    const std::size_t adding = adding_ ? adding_->rows().size() : 0;
    // An upper bound: each section may add a title row, and the 2 stands for the header and footer
    // of the suggestions.
    rows.reserve(songs.size() + sections.size() + suggestions.size() + adding + incoming_.rows().size() + 2);
    if (!suggestions.empty()) {
        rows.push_back({Kind::header, QString::fromUtf8(kSuggestionsHeader), 0, {}});
        for (std::size_t i = 0; i < suggestions.size(); ++i) rows.push_back({Kind::suggestion, {}, i, {}});
        rows.push_back({Kind::footer, QString::fromUtf8(kSuggestionsFooter), 0, {}});
    }
    // Taken before the incoming rows are appended: with three suggestions it is 5 (header, three
    // rows, footer), with none it is 0.
    const int firstIncoming = static_cast<int>(rows.size());
    // One index runs over both sources. With 2 files being added and 3 installed, 0 and 1 are the
    // added ones and 2 to 4 are installs 0 to 2.
    for (std::size_t i = 0; i < adding + incoming_.rows().size(); ++i) rows.push_back({Kind::incoming, {}, i, {}});
    std::unordered_map<Uuid, int> songRows;
    songRows.reserve(songs.size());
    for (const auto& section : sections) {
        if (section.title) rows.push_back({Kind::header, *section.title, 0, {}});
        for (const Song* song : section.songs) {
            songRows.emplace(song->id, static_cast<int>(rows.size()));
            // The pointer difference gives the song's position in the library's vector, so the
            // sections must point into `songs` itself and not at copies.
            rows.push_back({Kind::song, {}, static_cast<std::size_t>(song - songs.data()), song->id});
        }
    }

    // The boundary is compared as well because the rows cannot show it: 1 added and 1 installed
    // give the same indexes as 0 and 2. Suggestion rows hold only positions, so different
    // suggestions of the same number also pass as equal rows and are replaced below.
    if (rows == rows_ && firstIncoming == firstIncoming_ && adding == addingShown_) {
        // The same rows (a song saved, a library read again): their views stay and only redraw what
        // they show; making every row's view again would hold the window up for each save.
        suggestions_ = std::move(suggestions);
        songRows_ = std::move(songRows);
        if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        return;
    }
    // All the members change between begin and end, so no view reads new rows with old lookups.
    beginResetModel();
    rows_ = std::move(rows);
    suggestions_ = std::move(suggestions);
    songRows_ = std::move(songRows);
    firstIncoming_ = firstIncoming;
    addingShown_ = adding;
    endResetModel();
}

int LibraryList::rowOf(const Uuid& song) const {
    const auto found = songRows_.find(song);
    return found == songRows_.end() ? -1 : found->second;
}

std::optional<Catalog::Suggestion> LibraryList::suggestionAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row].kind != Kind::suggestion) return std::nullopt;
    return suggestions_.at(rows_[row].index);
}

// Steps over the songs in shown order, ignoring other rows. With A, B, C, a step of 1 from B gives
// C, and from C gives nothing, as there is no wrapping. Without a start, or with one no longer
// listed, any forward step gives the first song and any backward step the last.
std::optional<Uuid> LibraryList::songAfter(const std::optional<Uuid>& from, int step) const {
    std::vector<Uuid> order;
    for (const Row& row : rows_)
        if (row.kind == Kind::song) order.push_back(row.songId);
    if (order.empty() || step == 0) return std::nullopt;
    const auto at = from ? std::find(order.begin(), order.end(), *from) : order.end();
    if (at == order.end()) return step > 0 ? order.front() : order.back();
    // Signed, so that a step back from the first song gives -1 and is caught by the range check.
    const auto index = static_cast<long>(at - order.begin()) + step;
    if (index < 0 || index >= static_cast<long>(order.size())) return std::nullopt;
    return order[static_cast<std::size_t>(index)];
}

const Song* LibraryList::songOf(const Row& row) const {
    // The library replaces its list on every reload, which rebuilds this one right after; until then
    // a row may point past or at another song, so it is checked by id.
    const std::vector<Song>& songs = library_.songs();
    if (row.index < songs.size() && songs[row.index].id == row.songId) return &songs[row.index];
    for (const Song& song : songs)
        if (song.id == row.songId) return &song;
    // The song has left the library; data() answers with an empty value for its row.
    return nullptr;
}

int LibraryList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LibraryList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole: return kindName(row.kind);
    case TextRole: return row.text;
    case SongIdRole: return row.kind == Kind::song ? QString::fromStdString(row.songId.toString()) : QString();
    case RowRole:
        switch (row.kind) {
        case Kind::song:
            if (const Song* song = songOf(row)) return QVariant::fromValue(SongRow(*song, statusLine(*song, preparer_.status())));
            return {};
        case Kind::incoming:
            // The split is the count at the last rebuild, not the source's current one, so a row
            // keeps its meaning until the next. With addingShown_ at 2, index 3 is install 1.
            // Either source may have shrunk since, hence the size checks before reading.
            if (row.index < addingShown_) {
                if (adding_ && row.index < adding_->rows().size())
                    return QVariant::fromValue(IncomingRow::adding(adding_->rows()[row.index]));
                return {};
            }
            if (row.index - addingShown_ < incoming_.rows().size())
                return QVariant::fromValue(IncomingRow(incoming_.rows()[row.index - addingShown_]));
            return {};
        case Kind::suggestion: return QVariant::fromValue(SuggestionRow(suggestions_.at(row.index)));
        case Kind::header:
        case Kind::footer: return {};
        }
        return {};
    default: return {};
    }
}

QHash<int, QByteArray> LibraryList::roleNames() const {
    return {{KindRole, "kind"}, {TextRole, "text"}, {RowRole, "row"}, {SongIdRole, "songId"}};
}

void LibraryList::statusChanged() {
    // Only the songs that have or had a status can show another line.
    std::unordered_set<Uuid> now;
    for (const auto& [id, status] : preparer_.status()) now.insert(id);
    // Old and new ids together: a song found only in the old set has lost its status and must drop
    // its line.
    std::unordered_set<Uuid> touched = withStatus_;
    touched.insert(now.begin(), now.end());
    withStatus_ = std::move(now);
    for (const Uuid& id : touched) {
        const int row = rowOf(id);
        // A song with a status need not have a row in the current list.
        if (row < 0) continue;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {RowRole});
    }
}

void LibraryList::incomingChanged(const QModelIndex& first, const QModelIndex& last) {
    for (int i = first.row(); i <= last.row(); ++i) {
        // Installs come after the added files: with firstIncoming_ 5 and addingShown_ 2, install 0
        // is row 7. If the source has grown since the last rebuild, the sum can land on a section
        // title or a song, which the kind check skips.
        const int row = firstIncoming_ + static_cast<int>(addingShown_) + i;
        if (row < 0 || row >= static_cast<int>(rows_.size()) || rows_[row].kind != Kind::incoming) continue;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {RowRole});
    }
}

}  // namespace harmolade
