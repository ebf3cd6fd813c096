#pragma once
// The searchable list in which the user picks the song an arriving tab belongs to: the library's
// songs, the most recently added first, filtered by what the user types.

#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "shared/Song.h"

namespace harmolade {

class SongLibrary;

class TabSongPicker : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The arriving-tab prompt makes its picker.")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString searchPrompt READ searchPrompt CONSTANT)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, CaptionRole };

    explicit TabSongPicker(SongLibrary& library, QObject* parent = nullptr);

    QString query() const { return query_; }
    void setQuery(const QString& query);

    QString title() const { return QStringLiteral("Which song is this tab for?"); }
    QString cancelText() const { return QStringLiteral("Cancel"); }
    QString searchPrompt() const { return QStringLiteral("Song or artist"); }

    // The songs listed: newest first (undated last, in title order), then those whose title, a
    // space and the artist contain the query as typed, ignoring case.
    const std::vector<Song>& shown() const { return shown_; }
    int count() const { return static_cast<int>(shown_.size()); }
    // The second line of a row: the artist and "Has a tab", each when there is one, joined by " · ".
    static QString caption(const Song& song);

    // The user clicked a row.
    Q_INVOKABLE void pick(int row);
    // The user left the list with "Cancel".
    Q_INVOKABLE void cancel() { emit cancelled(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void queryChanged();
    void countChanged();
    void picked(const harmolade::Song& song);
    void cancelled();

private:
    void refresh();

    SongLibrary& library_;
    QString query_;
    std::vector<Song> shown_;
};

}  // namespace harmolade
