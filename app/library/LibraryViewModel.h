#pragma once
// The state of the library view: the songs in the library's order and the one to open.
//
// Stand-in until the library window arrives: plain rows of title and artist.

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace harmolade {

class ImportQueue;
class SongImporter;
class SongLibrary;

class LibraryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int openedRow READ openedRow NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    LibraryViewModel(SongLibrary& library, SongImporter& importer, ImportQueue& queue, QObject* parent = nullptr);

    QStringList rows() const;
    // The row of the song the importer asks to open; -1 for none.
    int openedRow() const;
    QString emptyText() const { return QStringLiteral("No songs yet. Add an audio file to start."); }

    // An audio file picked with "Add an Audio File…".
    Q_INVOKABLE void addPickedFile(const QUrl& file);

signals:
    void rowsChanged();

private:
    SongLibrary& library_;
    SongImporter& importer_;
    ImportQueue& queue_;
};

}  // namespace harmolade
