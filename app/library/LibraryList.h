#pragma once
// The rows of the library's song list, in display order: the suggestions section ("Songs to learn",
// its rows and its footer), the song files being installed, then the song sections of the library
// order with their headers. The whole list is rebuilt (one model reset) when the songs, the search,
// the grouping, the sort, the shown suggestions or the number of installations change; a song's
// preparation status and an installation's progress only update their own rows. Song rows are
// keyed by the song's id. Main thread.

#include <optional>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>
#include <unordered_set>
#include <QtQml/qqmlregistration.h>

#include "app/library/LibraryOrder.h"
#include "app/shell/Catalog.h"
#include "core/Uuid.h"

namespace harmolade {

class IncomingSongFiles;
class SongLibrary;
class SongPreparer;

class LibraryList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library window's state holds the list.")

public:
    enum class Kind { header, suggestion, footer, incoming, song };
    Q_ENUM(Kind)

    struct Row {
        Kind kind = Kind::song;
        QString text;           // the header's or footer's text
        std::size_t index = 0;  // into the suggestions, the additions then installations, or the library's songs
        Uuid songId;            // song rows

        bool operator==(const Row&) const = default;
    };

    enum Role {
        KindRole = Qt::UserRole + 1,  // "header", "suggestion", "footer", "incoming", "song"
        TextRole,
        RowRole,     // the SongRow, IncomingRow or SuggestionRow value the row's view draws
        SongIdRole,  // song rows: the song's id in upper case
    };

    static constexpr const char* kSuggestionsHeader = "Songs to learn";
    static constexpr const char* kSuggestionsFooter =
        "From your music library, with a recording and tab other players use.";

    // `adding`: the audio files being added, shown above the song files being installed; null: none.
    LibraryList(const SongLibrary& library, const SongPreparer& preparer, const IncomingSongFiles& incoming,
                const IncomingSongFiles* adding = nullptr, QObject* parent = nullptr);

    // Builds the rows anew from the library's songs in `order`, with the suggestions section when
    // `suggestions` is not empty.
    void rebuild(const LibraryOrder& order, std::vector<Catalog::Suggestion> suggestions);

    const std::vector<Row>& rows() const { return rows_; }
    // The row of the song, -1 when the list does not show it.
    int rowOf(const Uuid& song) const;
    // The suggestion a row shows.
    std::optional<Catalog::Suggestion> suggestionAt(int row) const;
    // The song `step` song rows away from `from` in display order (the first or last song when `from`
    // is not shown); none past either end.
    std::optional<Uuid> songAfter(const std::optional<Uuid>& from, int step) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void statusChanged();
    void incomingChanged(const QModelIndex& first, const QModelIndex& last);
    const Song* songOf(const Row& row) const;

    const SongLibrary& library_;
    const SongPreparer& preparer_;
    const IncomingSongFiles& incoming_;
    const IncomingSongFiles* adding_;
    std::size_t addingShown_ = 0;  // the additions the rows show, ahead of the installations
    std::vector<Row> rows_;
    std::vector<Catalog::Suggestion> suggestions_;
    std::unordered_map<Uuid, int> songRows_;
    int firstIncoming_ = 0;
    std::unordered_set<Uuid> withStatus_;  // songs the preparer had a status for at the last look
};

}  // namespace harmolade
