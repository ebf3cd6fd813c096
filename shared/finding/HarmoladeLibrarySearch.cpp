/*
 * Answers a search from the songs handed over at construction. find goes through them in their
 * given order, makes one text of title, artist and album, and keeps the songs whose text passes
 * holdsEvery; hit turns those into FoundSong values. The work is done before find returns, so the
 * future is already finished.
 */
#include "shared/finding/HarmoladeLibrarySearch.h"

#include "shared/finding/SearchWords.h"

namespace harmolade {

HarmoladeLibrarySearch::HarmoladeLibrarySearch(std::vector<Song> songs) : songs_(std::move(songs)) {}

QString HarmoladeLibrarySearch::id() const { return QStringLiteral("library"); }

QString HarmoladeLibrarySearch::name() const { return QStringLiteral("Already in Harmolade"); }

QString HarmoladeLibrarySearch::symbol() const { return QStringLiteral("guitars"); }

FoundSong HarmoladeLibrarySearch::hit(const Song& song) {
    const QString songID = QString::fromStdString(song.id.toString());
    FoundSong found;
    found.id = QStringLiteral("library/") + songID;
    found.title = QString::fromStdString(song.title);
    found.artist = optionalText(song.artist);
    found.album = optionalText(song.album);
    if (song.artworkURL) found.artworkURL = QUrl(QString::fromStdString(*song.artworkURL));
    found.origin = FoundSong::Library{song.id};
    return found;
}

QFuture<SearchAnswer> HarmoladeLibrarySearch::find(const QString& text, std::stop_token stop) const {
    const QStringList words = searchWords::exactWords(text);
    std::vector<FoundSong> hits;
    for (const Song& song : songs_) {
        // A stop ends the walk early, and the hits gathered so far are still returned as an
        // ordinary answer.
        if (stop.stop_requested()) break;
        const QString haystack = searchWords::exactHaystack(
            {QString::fromStdString(song.title), optionalText(song.artist), optionalText(song.album)});
        if (searchWords::holdsEvery(haystack, words)) hits.push_back(hit(song));
    }
    return QtFuture::makeReadyFuture(SearchAnswer(std::move(hits)));
}

}  // namespace harmolade
