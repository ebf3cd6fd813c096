#pragma once
// The state of the edit-info sheet: the song's title, artist, album and genre as the user corrects
// them. Saving writes the fields into the library's current copy of the song (not the value the sheet
// opened with) and names each changed field in `editedFields`, so the metadata look-up and the title
// clean-up never overwrite what the user chose. Main thread.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "shared/Song.h"

namespace harmolade {

class SongLibrary;

class EditSongInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library window makes one for the song it edits.")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY fieldsChanged)
    Q_PROPERTY(QString album READ album WRITE setAlbum NOTIFY fieldsChanged)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY fieldsChanged)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY fieldsChanged)
    Q_PROPERTY(QString credit READ credit CONSTANT)
    Q_PROPERTY(bool hasCredit READ hasCredit CONSTANT)
    Q_PROPERTY(QUrl artworkURL READ artworkURL CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString titleLabel READ titleLabel CONSTANT)
    Q_PROPERTY(QString artistLabel READ artistLabel CONSTANT)
    Q_PROPERTY(QString albumLabel READ albumLabel CONSTANT)
    Q_PROPERTY(QString genreLabel READ genreLabel CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)

public:
    // The four texts as the fields hold them.
    struct Fields {
        QString title;
        QString artist;
        QString album;
        QString genre;
    };

    // `song` is the song as it was when the sheet opened.
    EditSongInfo(SongLibrary& library, Song song, QObject* parent = nullptr);

    QString title() const { return fields_.title; }
    QString artist() const { return fields_.artist; }
    QString album() const { return fields_.album; }
    QString genre() const { return fields_.genre; }
    void setTitle(const QString& text);
    void setArtist(const QString& text);
    void setAlbum(const QString& text);
    void setGenre(const QString& text);
    const Fields& fields() const { return fields_; }

    bool saveEnabled() const { return saveAllowed(fields_.title); }
    QString credit() const;
    bool hasCredit() const { return song_.credit.has_value(); }
    QUrl artworkURL() const;
    // The message of the last failed save; empty before one.
    QString error() const { return error_; }

    QString heading() const { return QStringLiteral("Edit Info"); }
    QString titleLabel() const { return QStringLiteral("Title"); }
    QString artistLabel() const { return QStringLiteral("Artist"); }
    QString albumLabel() const { return QStringLiteral("Album"); }
    QString genreLabel() const { return QStringLiteral("Genre"); }
    QString cancelText() const { return QStringLiteral("Cancel"); }
    QString saveText() const { return QStringLiteral("Save"); }

    // Sets the fields from the song the sheet opened with (absent values as empty text); the sheet
    // calls it each time it comes on screen.
    Q_INVOKABLE void fill();
    // Writes the fields into the library's current copy and saves it, then finishes. A song deleted
    // meanwhile is not written and the sheet finishes. A failed save keeps the sheet open with the
    // error's message instead, so the user's typing is not lost.
    Q_INVOKABLE void save();
    // Finishes without writing anything.
    Q_INVOKABLE void cancel();

    // A title that is blank once trimmed cannot be saved.
    static bool saveAllowed(const QString& title);
    // Writes the trimmed fields into `song` and adds the key of each field that changed to its
    // `editedFields` (created, possibly empty, when absent; keys are never removed). A field blank after
    // trimming removes the artist, album or genre. Texts compare under canonical equivalence.
    static void apply(const Fields& fields, Song& song);

signals:
    void fieldsChanged();
    void errorChanged();
    // The sheet closes.
    void finished();

private:
    void setField(QString Fields::*field, const QString& text);
    void setError(const QString& message);

    SongLibrary& library_;
    Song song_;
    Fields fields_;
    QString error_;
};

}  // namespace harmolade
