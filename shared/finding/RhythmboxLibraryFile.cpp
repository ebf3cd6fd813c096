/*
 * Streams the player's XML file into song items without building a tree of it. `read` settles
 * whether the file exists and opens, `parse` checks the root and walks its children, and `song`
 * consumes one entry with the help of the small converters. They share one stream reader, so each
 * step must leave it at the end tag of the element it took. An XML error discards the songs
 * gathered so far.
 */
#include "shared/finding/RhythmboxLibraryFile.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtEndian>

namespace harmolade {

namespace {

// Only the test trims: a text with blanks around it is returned with them.
std::optional<QString> present(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
}

// Text that is no whole number, is negative or overflows becomes 0: " 42 " gives 42, while "-3"
// and "4.5" give 0.
std::int64_t count(const QString& text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

std::optional<QUrl> localFile(const QString& location) {
    const QUrl url(location.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

std::uint64_t persistentID(const QString& location) {
    const QByteArray digest = QCryptographicHash::hash(location.toUtf8(), QCryptographicHash::Sha256);
    // A SHA-256 digest has 32 bytes, so the 8 read here are always there. The fixed byte order
    // gives the same id on every processor.
    return qFromBigEndian<std::uint64_t>(digest.constData());
}

// Reads one <entry type="song"> up to its end tag.
MusicItem song(QXmlStreamReader& xml) {
    MusicItem item;
    QString location;
    // Ends at the entry's end tag, or at an XML error, which `parse` detects later. Each field's
    // text is read through its end tag, known field or not, so the next round starts at a sibling.
    while (xml.readNextStartElement()) {
        const QStringView field = xml.name();
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (field == u"title") {
            item.title = text;
        } else if (field == u"artist") {
            item.artist = present(text);
        } else if (field == u"album") {
            item.album = present(text);
        } else if (field == u"location") {
            location = text;
        } else if (field == u"duration") {
            // The file's whole seconds become milliseconds: 215 gives 215000.
            item.totalTime = count(text) * 1000;
        } else if (field == u"play-count") {
            item.playCount = count(text);
        } else if (field == u"rating") {
            // Stored as a real number from 0 to 5.
            bool ok = false;
            const double stars = text.trimmed().toDouble(&ok);
            // Capped at 5, then rounded half up: 3.5 gives 4, 7 gives 5, and 0.4 gives 0, which
            // means not rated.
            item.rating = ok && stars > 0 ? static_cast<int>(std::min(5.0, stars) + 0.5) : 0;
        } else if (field == u"last-played") {
            if (const std::int64_t seconds = count(text); seconds > 0)
                item.lastPlayed = Date::fromUnix(static_cast<double>(seconds));
        }
    }
    // Done after the loop because the fields may come in any order. The id is made from the raw
    // text, so an entry whose location is not a local file still gets an id from it.
    item.location = localFile(location);
    item.persistentID = persistentID(location);
    return item;
}

}  // namespace

QString RhythmboxLibraryFile::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/rhythmbox/rhythmdb.xml");
}

RhythmboxLibraryFile::RhythmboxLibraryFile(QString path) : path_(std::move(path)) {}

MusicLibraryContents RhythmboxLibraryFile::read() const {
    // Asked before opening, since a failed open alone would not tell a missing library from an
    // unreadable one.
    if (!QFileInfo::exists(path_)) return {};
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {MusicLibraryContents::State::unreadable, {}};
    return parse(file);
}

MusicLibraryContents RhythmboxLibraryFile::parse(QIODevice& file) {
    const MusicLibraryContents unreadable{MusicLibraryContents::State::unreadable, {}};
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"rhythmdb") return unreadable;

    MusicLibraryContents contents{MusicLibraryContents::State::opened, {}};
    while (xml.readNextStartElement()) {
        if (xml.name() == u"entry" && xml.attributes().value(QLatin1String("type")) == u"song")
            contents.songs.push_back(song(xml));
        else
            xml.skipCurrentElement();
    }
    // Anything after the root's end, or a file cut short, leaves the reader with an error.
    while (!xml.atEnd() && !xml.hasError()) xml.readNext();
    // The loops above merely stop at an error, so this test must come before the songs are handed
    // out.
    if (xml.hasError()) return unreadable;
    return contents;
}

}  // namespace harmolade
