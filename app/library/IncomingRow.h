#pragma once
// What the row of a song file being installed shows: a ring of the part done, the song's title and
// "From your computer · Getting ready… 50%"; or of an audio file being added, its title and "Adding…".
// Drawn by IncomingRow.qml.

#include <QMetaType>
#include <QObject>
#include <QString>

#include "app/preparation/SongImporter.h"

namespace harmolade {

class IncomingRow {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(double fraction MEMBER fraction)

public:
    IncomingRow() = default;
    explicit IncomingRow(const SongImporter::Incoming& incoming);
    // An audio file being added: the song's title and "Adding…", while its file is read and copied.
    static IncomingRow adding(const IncomingSongFiles::Incoming& adding);

    QString title;  // "New song" while the file has not named it
    QString detail;
    double fraction = 0;

    bool operator==(const IncomingRow&) const = default;
};

}  // namespace harmolade
