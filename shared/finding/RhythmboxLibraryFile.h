#pragma once
// The music library of the desktop's music player, Rhythmbox: the XML file in which it keeps every
// entry it knows (songs, radio stations, podcasts). Only its songs are read.

#include <QIODevice>
#include <QString>

#include "shared/finding/MusicLibrarySource.h"

namespace harmolade {

class RhythmboxLibraryFile final : public MusicLibrarySource {
public:
    // "rhythmbox/rhythmdb.xml" in the user's data folder ($XDG_DATA_HOME).
    static QString defaultPath();

    explicit RhythmboxLibraryFile(QString path = defaultPath());

    // No file: a missing library. A file that cannot be opened or is not a whole library file:
    // unreadable.
    MusicLibraryContents read() const override;

    // The song entries of a library file, in the file's order. A title, artist or album left blank
    // is none; a location that is not a local file's URL is none; the duration is in seconds; a
    // last-played time of 0 is none. The persistent id is the first 8 bytes (big-endian) of the
    // SHA-256 of the location as written, so it stays the same from one read to the next.
    static MusicLibraryContents parse(QIODevice& file);

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace harmolade
