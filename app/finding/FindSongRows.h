#pragma once
// The rows of the find-a-song result list, flattened for a list view: section headers, a failed
// section's message, hits, and the "Buy it" section's parts. Rows keep their key, so a row that stays
// keeps its place while other sections fill.

#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QUrl>

namespace harmolade {

struct FindSongRow {
    enum class Kind { header, failure, hit, buyHeadline, connect, iTunesOffer, storeLink, buyFooter };

    Kind kind = Kind::hit;
    QString key;       // unique in the list: the hit's id, "header/<section id>", …
    QString title;     // a header's name, a hit's title, a button's title, a message
    QString subtitle;  // a hit's artist · album, an offer's artist
    QString detail;    // a hit's detail or unavailable reason
    QString trailing;  // a hit's duration, an offer's price
    QString symbol;    // a header's symbol
    QUrl artworkURL;
    bool hasArtwork = false;  // hits and the iTunes offer show a picture (maybe the placeholder)
    bool unavailable = false;
    bool opensSong = false;   // a library hit ("Open")
    bool chosen = false;
    bool enabled = true;
    bool adding = false;      // shows the progress bar
    double progress = 0;
    int section = -1;         // a hit's section and position, for picking
    int hit = -1;
    QUrl url;                 // what an offer opens

    bool operator==(const FindSongRow&) const = default;
};

class FindSongRows final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, KeyRole, TitleRole, SubtitleRole, DetailRole, TrailingRole, SymbolRole,
        ArtworkRole, HasArtworkRole, UnavailableRole, OpensSongRole, ChosenRole, EnabledRole, AddingRole,
        ProgressRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<FindSongRow>& rows() const { return rows_; }
    // Replaces the rows: only changed rows are reported when the keys stay the same.
    void setRows(std::vector<FindSongRow> rows);
    // The row of `key`, or -1.
    Q_INVOKABLE int indexOf(const QString& key) const;

private:
    std::vector<FindSongRow> rows_;
};

}  // namespace harmolade
